/*
 * Searches, cuts and rewrites byte strings by 1-based positions held in range-checked numbers.
 * Arithmetic and Len go through Checked, which raises failure 6, while bad positions and counts go
 * through Invalid as failure 5. Find returns 0 for no match, a start that Mid refuses, so an
 * unadjusted miss fails instead of cutting the wrong text.
 */
#include "engine/text.hpp"

#include <limits>

namespace korvex {

StepFailure::StepFailure(int number, const std::string& what)
    : std::runtime_error(what.empty() ? "failure " + std::to_string(number) : what), number_(number) {}

namespace {

// The operators widen to 64 bits first, so the true result arrives here: 2147483647 + 1 comes in
// as 2147483648 and raises 6 instead of wrapping.
Number Checked(std::int64_t value) {
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        throw StepFailure(kOverflow, "number outside the signed 32-bit range");
    }
    return Number(static_cast<std::int32_t>(value));
}

[[noreturn]] void Invalid(const char* what) { throw StepFailure(kInvalidArgument, what); }

}  // namespace

Number operator+(Number a, Number b) { return Checked(std::int64_t{a.value()} + b.value()); }

Number operator-(Number a, Number b) { return Checked(std::int64_t{a.value()} - b.value()); }

Number Len(const Text& text) { return Checked(static_cast<std::int64_t>(text.size())); }

Number Find(Number start, const Text& text, const Text& needle) {
    if (start < 1) Invalid("Find: start below 1");
    const Number length = Len(text);
    // An empty text has no match even for an empty needle; in other texts an empty needle is found
    // at start itself.
    if (text.empty() || start > length) return 0;
    const auto found = text.find(needle, static_cast<std::size_t>(start.value() - 1));
    if (found == Text::npos) return 0;
    // Narrowing needs no check, since Len has already failed for an overlong text and found + 1 is
    // at most that length.
    return Number(static_cast<std::int32_t>(found + 1));
}

Text Mid(const Text& text, Number start) {
    if (start < 1) Invalid("Mid: start below 1");
    const auto from = static_cast<std::size_t>(start.value() - 1);
    // substr raises std::out_of_range for a start beyond the end, which the step failure rule does
    // not catch, so that case ends here.
    if (from >= text.size()) return "";
    return text.substr(from);
}

Text Mid(const Text& text, Number start, Number length) {
    if (start < 1) Invalid("Mid: start below 1");
    // A missing end mark gives 0 minus the begin position; cast to an unsigned size, that would
    // return the whole rest of the text.
    if (length < 0) Invalid("Mid: negative length");
    const auto from = static_cast<std::size_t>(start.value() - 1);
    if (from >= text.size()) return "";
    return text.substr(from, static_cast<std::size_t>(length.value()));
}

Text Left(const Text& text, Number n) {
    if (n < 0) Invalid("Left: negative count");
    return text.substr(0, static_cast<std::size_t>(n.value()));
}

Text Right(const Text& text, Number n) {
    if (n < 0) Invalid("Right: negative count");
    const auto count = static_cast<std::size_t>(n.value());
    // Keeps the unsigned subtraction below from wrapping.
    if (count >= text.size()) return text;
    return text.substr(text.size() - count);
}

Text ReplaceAll(const Text& text, const Text& find, const Text& replacement) {
    // An empty find would match without moving from forward, and the loop would never end.
    if (find.empty()) return text;
    Text result;
    result.reserve(text.size());
    std::size_t from = 0;
    for (auto at = text.find(find); at != Text::npos; at = text.find(find, from)) {
        result.append(text, from, at - from);
        result += replacement;
        // Going on behind the match leaves the replacement unscanned: "aaa" with "aa" replaced by
        // "b" gives "ba".
        from = at + find.size();
    }
    result.append(text, from, Text::npos);
    return result;
}

bool IsNumeric(const Text& text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Windows-1252 case partners: ASCII letters, the Latin-1 letters from
// 0xC0/0xE0 (without the multiplication and division signs), and the four
// pairs in the 0x80-0x9F block: Š/š, Œ/œ, Ž/ž, Ÿ/ÿ. ß and µ have no partner.
char Upper(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z') return static_cast<char>(u - 0x20);
    // 0xFF stays out because 0xFF - 0x20 is 0xDF, the ß; the switch maps it to 0x9F.
    if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return static_cast<char>(u - 0x20);
    switch (u) {
        case 0x9A:
            return static_cast<char>(0x8A);
        case 0x9C:
            return static_cast<char>(0x8C);
        case 0x9E:
            return static_cast<char>(0x8E);
        case 0xFF:
            return static_cast<char>(0x9F);
        default:
            return c;
    }
}

char Lower(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 'A' && u <= 'Z') return static_cast<char>(u + 0x20);
    if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return static_cast<char>(u + 0x20);
    switch (u) {
        case 0x8A:
            return static_cast<char>(0x9A);
        case 0x8C:
            return static_cast<char>(0x9C);
        case 0x8E:
            return static_cast<char>(0x9E);
        case 0x9F:
            return static_cast<char>(0xFF);
        default:
            return c;
    }
}

Text Upper(const Text& text) {
    Text result = text;
    for (char& c : result) c = Upper(c);
    return result;
}

Text Lower(const Text& text) {
    Text result = text;
    for (char& c : result) c = Lower(c);
    return result;
}

Text Str(Number n) { return std::to_string(n.value()); }

}  // namespace korvex
