// Small, literal cuts as the lookups make them, for checking the
// simulator's pages: positions are 1-based, a marker that is absent is at
// position 0, and a cut whose start falls below 1 or whose length comes out
// negative fails (nullopt here), so the field it would write keeps its
// value.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace korvex::simulator::testing {

using Pos = std::optional<long>;
using Cut = std::optional<std::string>;

// Position of the first needle at or after start; 0 when there is none.
inline Pos Find(Pos start, const std::string& text, const std::string& needle) {
    if (!start || *start < 1) return std::nullopt;
    if (*start > static_cast<long>(text.size())) return 0L;
    const auto at = text.find(needle, static_cast<std::size_t>(*start - 1));
    return at == std::string::npos ? 0L : static_cast<long>(at) + 1;
}
inline Pos Find(const std::string& text, const std::string& needle) { return Find(1L, text, needle); }

inline Pos Plus(Pos a, long b) { return a ? Pos(*a + b) : std::nullopt; }
inline Pos Minus(Pos a, Pos b) { return a && b ? Pos(*a - *b) : std::nullopt; }

// At most length characters from start.
inline Cut Mid(const std::string& text, Pos start, Pos length) {
    if (!start || !length || *start < 1 || *length < 0) return std::nullopt;
    if (*start > static_cast<long>(text.size())) return std::string();
    return text.substr(static_cast<std::size_t>(*start - 1), static_cast<std::size_t>(*length));
}
// Everything from start on.
inline Cut Mid(const std::string& text, Pos start) { return Mid(text, start, Pos(static_cast<long>(text.size()))); }

inline std::string Left(const std::string& text, std::size_t n) { return text.substr(0, n); }
inline std::string Right(const std::string& text, std::size_t n) {
    return text.size() <= n ? text : text.substr(text.size() - n);
}

inline std::string ReplaceAll(const std::string& text, const std::string& needle, const std::string& by) {
    if (needle.empty()) return text;
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(needle, from)) != std::string::npos; from = at + needle.size()) {
        out += text.substr(from, at - from) + by;
    }
    return out + text.substr(from);
}
inline Cut WithoutHyphens(const Cut& cut) { return cut ? Cut(ReplaceAll(*cut, "-", "")) : std::nullopt; }
// An e-mail address or homepage keeps its hyphens; nothing but hyphens is
// no address.
inline Cut AsAddress(const Cut& cut) {
    if (!cut) return std::nullopt;
    return cut->find_first_not_of('-') == std::string::npos ? Cut(std::string()) : cut;
}

// Stores a cut that did not fail.
inline void Assign(std::string& field, const Cut& cut) {
    if (cut) field = *cut;
}

// The 29 numeric character references that the callbook's page is decoded
// with, in their order: the apostrophe, capital C with cedilla and the small
// letters 224 to 252 without 247 and 248; each becomes the Windows-1252 byte
// of its number.
inline std::string DecodeReferences(std::string page) {
    const int numbers[] = {39,  199, 224, 225, 226, 227, 228, 229, 230, 231, 232, 233, 234, 235, 236,
                           237, 238, 239, 240, 241, 242, 243, 244, 245, 246, 249, 250, 251, 252};
    for (const int n : numbers) {
        std::string reference = "&#";
        reference += static_cast<char>('0' + n / 100);
        reference += static_cast<char>('0' + n / 10 % 10);
        reference += static_cast<char>('0' + n % 10);
        reference += ';';
        page = ReplaceAll(page, reference, std::string(1, static_cast<char>(n)));
    }
    return page;
}

// A query or form value, percent-encoded byte by byte: letters, digits and
// "-._~" pass, everything else becomes %XX.
inline std::string PercentEncode(const std::string& value) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

}  // namespace korvex::simulator::testing
