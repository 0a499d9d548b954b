/*
 * Copies unreserved bytes and expands the others to three, so the result is never shorter than the
 * value.
 */
#include "engine/percent_encoding.hpp"

#include "engine/ascii.hpp"

namespace korvex {

namespace {

bool IsUnreserved(char c) { return IsLetter(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

}  // namespace

Text PercentEncode(const Text& value) {
    static const char kHex[] = "0123456789ABCDEF";
    Text encoded;
    encoded.reserve(value.size());
    for (const char ch : value) {
        // Unsigned, so a byte from 0x80 up still gives indexes 0 to 15: 0xE9 gives 14 and 9.
        const auto c = static_cast<unsigned char>(ch);
        if (IsUnreserved(ch)) {
            encoded += ch;
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 0x0F];
        }
    }
    return encoded;
}

}  // namespace korvex
