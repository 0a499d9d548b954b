/*
 * Gets and stores single ini values by reading the whole file on each call; nothing is cached, so
 * storing two keys rewrites the file twice.
 */
#include "desktop/profile_file.hpp"

#include <utility>

#include "desktop/files.hpp"
#include "engine/ini_file.hpp"

namespace korvex {

Number GetPrivateProfileStringA(const Text& section, const Text& key, const Text& defaultText, Text& buffer,
                                Number size, const std::string& fileName) {
    if (size < 1) return 0;
    if (buffer.size() < static_cast<std::size_t>(size.value())) throw StepFailure(kInvalidArgument, "buffer");
    const auto content = ReadWholeFile(fileName);
    const auto value = content ? IniValue(*content, section, key) : std::nullopt;
    // One place is kept for the NUL: size 255 places at most 254 characters, size 1 only the NUL,
    // returning 0.
    const Text placed = value.value_or(defaultText).substr(0, static_cast<std::size_t>(size.value() - 1));
    buffer.replace(0, placed.size() + 1, placed + '\0');
    return static_cast<std::int32_t>(placed.size());
}

void WritePrivateProfileStringA(const Text& section, const Text& key, const Text& value, const std::string& fileName) {
    try {
        WritePlace place = PlaceToWrite(fileName);
        // Must precede the construction of OutputFile, which takes place over by move.
        const OldFile old = ReadOldFile(place);
        if (old.present && !old.content) return;
        OutputFile file(std::move(place), fileName);
        // An absent file counts as empty text, so the first store starts from "".
        file.Write(WithIniValue(old.content.value_or(""), section, key, value));
        file.Close();
    } catch (const StepFailure&) {
        // Not reported: the caller does not look at the result.
    }
}

}  // namespace korvex
