// The conversions between the engine's Windows-1252 texts and UTF-8, both
// ways: Windows-1252 text survives the round trip; what comes of UTF-8 is
// exactly its valid characters (judged by Qt's strict decoder) that
// Windows-1252 has, and a '?' for everything else; nothing invalid, no
// overlong form, surrogate or code point past U+10FFFF, becomes a
// character.
#include <QList>
#include <QString>

#include "codec/windows1252.hpp"
#include "fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvex;
    using namespace korvex::fuzz;
    const std::string bytes = Input(data, size);

    // Windows-1252 to UTF-8 and back.
    const std::string utf8 = Windows1252ToUtf8(bytes);
    Require(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).toUtf8().toStdString() == utf8,
            "the UTF-8 written is valid");
    Require(Utf8ToWindows1252(utf8) == bytes, "every Windows-1252 text survives the round trip");

    // UTF-8 to Windows-1252.
    const std::string text = Utf8ToWindows1252(bytes);
    Require(text.size() <= bytes.size(), "no character grows");
    std::string strict;
    for (const char32_t cp : QString::fromUtf8(bytes.data(), qsizetype(bytes.size())).toUcs4()) {
        const char c = CodePointToWindows1252(cp);
        if (c != '?') strict += c;
    }
    std::string kept;
    for (const char c : text) {
        if (c != '?') kept += c;
    }
    Require(kept == strict, "exactly the valid characters are kept, in order");
    return 0;
}
