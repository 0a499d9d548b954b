// Text primitives on which all page scraping rests.
//
// A Text is a byte string: one character per byte, in the Windows-1252
// character set. Positions are 1-based. Numbers (positions, lengths, counts)
// are signed 32-bit and checked: a result outside that range raises
// StepFailure 6. An invalid argument raises StepFailure 5.
#pragma once

#include <compare>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace korvex {

using Text = std::string;

// Failure numbers raised by the primitives and by arithmetic on positions.
inline constexpr int kInvalidArgument = 5;
inline constexpr int kOverflow = 6;

class StepFailure : public std::runtime_error {
public:
    explicit StepFailure(int number, const std::string& what = "");
    int number() const noexcept { return number_; }

private:
    int number_;
};

// A signed 32-bit whole number whose arithmetic fails with 6 instead of
// wrapping. A Number that was never assigned reads as 0.
class Number {
public:
    constexpr Number() = default;
    constexpr Number(std::int32_t value) : value_(value) {}  // NOLINT: implicit by design

    constexpr std::int32_t value() const { return value_; }

    friend Number operator+(Number a, Number b);
    friend Number operator-(Number a, Number b);
    friend constexpr bool operator==(Number a, Number b) = default;
    friend constexpr auto operator<=>(Number a, Number b) = default;

private:
    std::int32_t value_ = 0;
};

// Len(text) as a Number; fails with 6 for a text longer than 2^31 - 1.
Number Len(const Text& text);

// Position of the first occurrence of needle at or after start, 0 if none.
Number Find(Number start, const Text& text, const Text& needle);
// The characters of text from start to its end.
Text Mid(const Text& text, Number start);
// At most length characters of text, beginning at start.
Text Mid(const Text& text, Number start, Number length);
Text Left(const Text& text, Number n);
Text Right(const Text& text, Number n);
// Every occurrence of find, scanned once from left to right, replaced.
Text ReplaceAll(const Text& text, const Text& find, const Text& replacement);
// Whether text is a whole number of decimal digits ("" is not).
bool IsNumeric(const Text& text);
// Case mapping over the Windows-1252 letters.
Text Upper(const Text& text);
Text Lower(const Text& text);
char Upper(char c);
char Lower(char c);

// A number joined to a text: plain decimal, minus sign where negative.
Text Str(Number n);

// The line end of the program's texts (message boxes, the export file).
inline const Text kCrLf = "\r\n";

}  // namespace korvex
