// Windows-1252 to UTF-8 as it is defined: the code point of each byte in
// turn, written as its UTF-8 sequence.
#pragma once

#include <string>

#include "codec/windows1252.hpp"

namespace korvex::testing {

inline std::string Windows1252ToUtf8ByteByByte(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const char32_t cp = Windows1252ToCodePoint(static_cast<unsigned char>(c));
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

}  // namespace korvex::testing
