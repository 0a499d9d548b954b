// The base call sign of a call sign with a prefix or a suffix.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/call_sign.hpp"

namespace korvex {
namespace {

// Runs BaseCallSign over a table of inputs, each paired with the exact text it must return.
struct BaseCase {
    std::string call, base;
};

// GoogleTest finds this by argument-dependent lookup, so it stays in BaseCase's namespace; the
// quotes make blank and empty inputs visible in a failure.
void PrintTo(const BaseCase& c, std::ostream* os) { *os << '"' << c.call << '"'; }

class Base : public ::testing::TestWithParam<BaseCase> {};

TEST_P(Base, IsTheLongestPartBetweenTheSlashes) { EXPECT_EQ(BaseCallSign(GetParam().call), GetParam().base); }

// PD/PA3XYZ/QRP has parts of 2, 6 and 3 characters, so the middle one wins; a leading blank is
// dropped, letter case is kept, and blank or empty input gives an empty string.
INSTANTIATE_TEST_SUITE_P(Cases, Base,
                         ::testing::Values(BaseCase{"PA3XYZ", "PA3XYZ"}, BaseCase{"PA3XYZ/P", "PA3XYZ"},
                                           BaseCase{"PA/ON4XYZ", "ON4XYZ"}, BaseCase{"ON4XYZ/PA", "ON4XYZ"},
                                           BaseCase{"PD/PA3XYZ/QRP", "PA3XYZ"}, BaseCase{"PA3XYZ/MM", "PA3XYZ"},
                                           BaseCase{"PA3X/P", "PA3X"}, BaseCase{"PA9X/DL1", "PA9X"},
                                           BaseCase{" pa3xyz/p \r\n", "pa3xyz"}, BaseCase{"PA3XYZ/", "PA3XYZ"},
                                           BaseCase{"/", ""}, BaseCase{"  ", ""}, BaseCase{"", ""}));

}  // namespace
}  // namespace korvex
