// Conversion between the engine's Windows-1252 byte texts and Unicode.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvex {

// The Unicode code point of a Windows-1252 byte. The five bytes without a
// character of their own (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control
// characters of the same number.
char32_t Windows1252ToCodePoint(unsigned char byte);
// The Windows-1252 byte of a code point, or '?' when it has none.
char CodePointToWindows1252(char32_t codePoint);

std::string Windows1252ToUtf8(const std::string& text);
// Invalid UTF-8 sequences (overlong forms, surrogates and code points above
// U+10FFFF among them) become one '?' for each byte that cannot start a
// character; characters outside Windows-1252 become '?'.
std::string Utf8ToWindows1252(const std::string& utf8);

// The length (1 to 4) of the valid UTF-8 sequence that begins at text[i],
// with its code point; 0 when none begins there (a byte that cannot start
// one, a cut-off or overlong form, a surrogate, a code point above
// U+10FFFF).
std::size_t Utf8SequenceAt(std::string_view text, std::size_t i, char32_t& codePoint);
bool IsUtf8(std::string_view text);

// A control character: C0, DEL or C1 (which some terminals obey as well).
constexpr bool IsControlCharacter(char32_t codePoint) {
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0);
}

// UTF-8 text for a terminal or a message: every control character (a byte
// that is not UTF-8 counts as the character of its number) written as \xHH,
// so that the text cannot move the cursor, clear the screen or retitle the
// window.
std::string ControlsEscaped(std::string_view text);

}  // namespace korvex
