// Character helpers for our own code: ASCII classes and case, and the
// blanks around a text. They take a byte for what it is in ASCII, whatever
// the locale, so they hold for Windows-1252 and UTF-8 texts alike. The
// procedures' own text primitives are in text.hpp (Upper and Lower there
// map every Windows-1252 letter, which would break a UTF-8 text).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvex {

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A blank, a tab, a carriage return or a line feed: what may stand around a
// value on a line and around a number.
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A blank, or a form feed or vertical tab: white space as the C library's
// isspace takes it in the "C" locale.
constexpr bool IsWhiteSpace(char c) { return IsBlank(c) || c == '\f' || c == '\v'; }

// A C0 control character or DEL.
constexpr bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// text with its ASCII letters upper-cased, every other byte as it was.
inline std::string AsciiUpper(std::string text) {
    for (char& c : text) c = AsciiUpper(c);
    return text;
}

// Equal, ASCII letters compared without regard to case.
constexpr bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

// Whether text begins with prefix, ASCII letters compared without regard to
// case.
constexpr bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// text without the blanks (IsBlank) at its beginning and its end.
constexpr std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace korvex
