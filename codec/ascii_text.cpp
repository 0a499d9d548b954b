/*
 * Spells a text in one pass over its bytes: printable ASCII and line ends are copied, and every
 * other byte is looked up in a table built at compile time.
 */
#include "codec/ascii_text.hpp"

#include <array>

namespace korvex {

namespace {

// The ASCII spelling of each Windows-1252 byte from 0x80 on; nullptr for
// one that is written as "?".
constexpr std::array<const char*, 256> kSpelling = [] {
    // All entries start as nullptr, so a byte not set below, such as a tab (0x09) or the euro sign
    // (0x80), comes out as "?".
    std::array<const char*, 256> s{};
    s[0x83] = "f";    // ƒ
    s[0x85] = "...";  // …
    s[0x8A] = "S";    // Š
    s[0x8C] = "OE";
    s[0x8E] = "Z";
    s[0x9A] = "s";
    s[0x9C] = "oe";
    s[0x9E] = "z";
    s[0x9F] = "Y";  // Ÿ
    s[0xA0] = " ";  // no-break space
    s[0xAA] = "a";  // ª
    s[0xB5] = "u";  // µ
    s[0xBA] = "o";  // º
    for (int c = 0xC0; c <= 0xC5; ++c) s[c] = "A";
    s[0xC6] = "AE";
    s[0xC7] = "C";
    for (int c = 0xC8; c <= 0xCB; ++c) s[c] = "E";
    for (int c = 0xCC; c <= 0xCF; ++c) s[c] = "I";
    s[0xD0] = "D";  // Ð
    s[0xD1] = "N";
    // The range stops before 0xD7, the multiplication sign, which has no letter and stays nullptr,
    // as does 0xF7 below.
    for (int c = 0xD2; c <= 0xD6; ++c) s[c] = "O";
    s[0xD8] = "O";
    for (int c = 0xD9; c <= 0xDC; ++c) s[c] = "U";
    s[0xDD] = "Y";
    s[0xDE] = "TH";  // Þ
    s[0xDF] = "ss";
    for (int c = 0xE0; c <= 0xE5; ++c) s[c] = "a";
    s[0xE6] = "ae";
    s[0xE7] = "c";
    for (int c = 0xE8; c <= 0xEB; ++c) s[c] = "e";
    for (int c = 0xEC; c <= 0xEF; ++c) s[c] = "i";
    s[0xF0] = "d";  // ð
    s[0xF1] = "n";
    for (int c = 0xF2; c <= 0xF6; ++c) s[c] = "o";
    s[0xF8] = "o";
    for (int c = 0xF9; c <= 0xFC; ++c) s[c] = "u";
    s[0xFD] = "y";
    s[0xFE] = "th";  // þ
    s[0xFF] = "y";
    return s;
}();

}  // namespace

std::string AsciiOf(std::string_view windows1252) {
    std::string ascii;
    // Only a first guess: 0x85 alone grows to three characters.
    ascii.reserve(windows1252.size());
    for (const char c : windows1252) {
        // Where char is signed, 0xE9 would be negative and index before the table.
        const auto byte = static_cast<unsigned char>(c);
        // Must come before the lookup, as the table holds nothing for ASCII: "A" would become "?".
        if ((byte >= 0x20 && byte < 0x7F) || c == '\r' || c == '\n') {
            ascii += c;
        } else {
            const char* spelling = kSpelling[byte];
            ascii += spelling == nullptr ? "?" : spelling;
        }
    }
    return ascii;
}

}  // namespace korvex
