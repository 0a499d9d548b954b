#include "engine/ini_file.hpp"

#include <fstream>
#include <sstream>

#include "engine/ascii.hpp"

namespace korvex {

namespace {

// A line holds no line feed: its blanks are blanks, tabs and carriage
// returns.
std::string Trim(const std::string& s) { return std::string(TrimBlanks(s)); }

// Where a key stands in the content, as positions into it.
struct Place {
    // The first entry's value: from behind its "=" to the end of its line
    // (a CR before the LF not included).
    std::optional<std::size_t> valueBegin;
    std::size_t valueEnd = 0;
    // Just behind the last line of the section that is not blank (its LF
    // included); nothing when the section is missing.
    std::optional<std::size_t> sectionEnd;
};

Place Locate(const std::string& content, const std::string& section, const std::string& key) {
    Place place;
    bool inSection = false;
    for (std::size_t begin = 0; begin < content.size();) {
        const std::size_t lf = content.find('\n', begin);
        const std::size_t next = lf == std::string::npos ? content.size() : lf + 1;
        std::size_t end = lf == std::string::npos ? content.size() : lf;
        if (end > begin && content[end - 1] == '\r') --end;
        const std::string line = content.substr(begin, end - begin);
        const std::string trimmed = Trim(line);
        if (!trimmed.empty() && trimmed.front() == '[') {
            const auto close = trimmed.find(']');
            inSection = close != std::string::npos && EqualNoCase(Trim(trimmed.substr(1, close - 1)), section);
            if (inSection) place.sectionEnd = next;
        } else if (inSection && !trimmed.empty()) {
            place.sectionEnd = next;
            const bool comment = trimmed.front() == ';' || trimmed.front() == '#';
            const auto equals = line.find('=');
            if (!place.valueBegin && !comment && equals != std::string::npos &&
                EqualNoCase(Trim(line.substr(0, equals)), key)) {
                place.valueBegin = begin + equals + 1;
                place.valueEnd = end;
            }
        }
        begin = next;
    }
    return place;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

std::optional<std::string> IniValue(const std::string& content, const std::string& section, const std::string& key) {
    const Place place = Locate(content, section, key);
    if (!place.valueBegin) return std::nullopt;
    return Trim(content.substr(*place.valueBegin, place.valueEnd - *place.valueBegin));
}

std::string WithIniValue(const std::string& content, const std::string& section, const std::string& key,
                         const std::string& value) {
    const Place place = Locate(content, section, key);
    std::string result = content;
    if (place.valueBegin) {
        return result.replace(*place.valueBegin, place.valueEnd - *place.valueBegin, value);
    }
    const std::string lineEnd = content.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    const auto endLastLine = [&] {
        if (!result.empty() && result.back() != '\n') result += lineEnd;
    };
    const std::string entry = key + "=" + value + lineEnd;
    if (!place.sectionEnd) {
        endLastLine();
        return result + "[" + section + "]" + lineEnd + entry;
    }
    if (*place.sectionEnd == result.size()) {
        endLastLine();
        return result + entry;
    }
    return result.insert(*place.sectionEnd, entry);
}

}  // namespace korvex
