// The base call sign of a call sign with a prefix or a suffix, and the call
// signs that a search takes.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/call_sign.hpp"

namespace korvex {
namespace {

// Checks two functions on plain strings, with a table for each. A BaseCase row pairs an input with
// the part that BaseCallSign must return, and a TakenCase row pairs one with the yes or no of
// SearchTakes. The rules differ: the first table has foreign and lower-case call signs give a
// result, while the second turns such call signs down.
struct BaseCase {
    std::string call, base;
};

// Quoted, since some inputs are blank or empty and would not show otherwise.
void PrintTo(const BaseCase& c, std::ostream* os) { *os << '"' << c.call << '"'; }

class Base : public ::testing::TestWithParam<BaseCase> {};

TEST_P(Base, IsTheLongestPartBetweenTheSlashes) { EXPECT_EQ(BaseCallSign(GetParam().call), GetParam().base); }

// Length decides, not position: PD/PA3XYZ/QRP has parts of 2, 6 and 3 characters and gives the
// middle one. Blanks and line ends around the text are dropped, but the case stays as given.
INSTANTIATE_TEST_SUITE_P(Cases, Base,
                         ::testing::Values(BaseCase{"PA3XYZ", "PA3XYZ"}, BaseCase{"PA3XYZ/P", "PA3XYZ"},
                                           BaseCase{"PA/ON4XYZ", "ON4XYZ"}, BaseCase{"ON4XYZ/PA", "ON4XYZ"},
                                           BaseCase{"PD/PA3XYZ/QRP", "PA3XYZ"}, BaseCase{"PA3XYZ/MM", "PA3XYZ"},
                                           BaseCase{"PA3X/P", "PA3X"}, BaseCase{"PA9X/DL1", "PA9X"},
                                           BaseCase{" pa3xyz/p \r\n", "pa3xyz"}, BaseCase{"PA3XYZ/", "PA3XYZ"},
                                           BaseCase{"/", ""}, BaseCase{"  ", ""}, BaseCase{"", ""}));

struct TakenCase {
    const char* name;
    std::string callSign;
    bool taken;
};

void PrintTo(const TakenCase& c, std::ostream* os) { *os << c.name; }

class Taken : public ::testing::TestWithParam<TakenCase> {};

TEST_P(Taken, IsLettersAndDigitsWithAPFirstAndADigitThird) {
    EXPECT_EQ(SearchTakes(GetParam().callSign), GetParam().taken);
}

// The rows with a wrong character still have an allowed length, the P and the digit third, so only
// the check of the characters can turn them down: the Windows-1252 row is six bytes long, the
// UTF-8 row five. The Windows-1252 literal is split because the 3 would otherwise be read as part
// of the hex escape.
INSTANTIATE_TEST_SUITE_P(CallSigns, Taken,
                         ::testing::Values(TakenCase{"six", "PA3XYZ", true}, TakenCase{"three", "PA3", true},
                                           TakenCase{"lower_case_behind_the_p", "Pa3xyz", true},
                                           TakenCase{"two", "PA", false}, TakenCase{"empty", "", false},
                                           TakenCase{"seven", "PA3XYZA", false},
                                           TakenCase{"lower_case_p", "pa3xyz", false},
                                           TakenCase{"no_digit_third", "PAA123", false},
                                           TakenCase{"foreign", "DL1ABC", false},
                                           // Typed, a line end is Enter and would search PA3; a
                                           // backspace would delete the 3.
                                           TakenCase{"line_end", "PA3\rYZ", false},
                                           TakenCase{"backspace", "PA3\bXY", false}, TakenCase{"tab", "PA3\tXY", false},
                                           TakenCase{"blank", "PA3 XY", false}, TakenCase{"hyphen", "PA3X-Z", false},
                                           TakenCase{"windows_1252_letter",
                                                     "P\xC4"
                                                     "3XYZ",
                                                     false},
                                           TakenCase{"utf8_letter", "PA3\xC3\x9C", false}),
                         [](const ::testing::TestParamInfo<TakenCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvex
