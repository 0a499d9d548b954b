// Writing a value into the text of an ini file: the one entry changes,
// every other byte stays; what is written reads back.
#include "engine/ini_file.hpp"

#include <gtest/gtest.h>

namespace korvex {
namespace {

// One row: the text before, the entry to write, and the complete text expected after it.
struct Write {
    const char* name;
    std::string before;
    std::string section, key, value;
    std::string after;
    friend void PrintTo(const Write& w, std::ostream* os) { *os << w.name; }
};

class IniWrite : public ::testing::TestWithParam<Write> {};

TEST_P(IniWrite, ChangesOnlyTheEntry) {
    const Write& w = GetParam();
    // The new text comes back as the result; the row itself is const and stays as it was.
    const std::string after = WithIniValue(w.before, w.section, w.key, w.value);
    // Comparing the full text, not just the entry, is what proves that comments, blank lines and
    // line ends survive.
    EXPECT_EQ(after, w.after);
    // Reads back with the names as asked for, so a file holding "[screenpos]" and "left" must also
    // be found by "SCREENPOS" and "LEFT". With a doubled key, reading has to pick the same first
    // entry that writing changed.
    EXPECT_EQ(IniValue(after, w.section, w.key), w.value);
}

// A replaced value takes everything behind the "=" with it, blanks included, while the text before
// it stays: "left = 250 " becomes "left =375". A new key goes before the blank line that closes
// its section. A last line without a line end gets one first, so the added line does not run on
// from it.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniWrite,
    ::testing::Values(
        Write{"EmptyFileGetsSectionAndKey", "", "SCREENPOS", "LEFT", "375", "[SCREENPOS]\nLEFT=375\n"},
        Write{"ValueReplacedOtherLinesKept", "; posities\n[SCREENPOS]\nLEFT=250\nTOP=250\n\n[ANDERS]\nLEFT=1\n",
              "SCREENPOS", "LEFT", "-120", "; posities\n[SCREENPOS]\nLEFT=-120\nTOP=250\n\n[ANDERS]\nLEFT=1\n"},
        Write{"KeyAndSectionInAnotherCase", "[screenpos]\nleft = 250 \n", "SCREENPOS", "LEFT", "375",
              "[screenpos]\nleft =375\n"},
        Write{"MissingKeyAddedAtTheEndOfItsSection", "[SCREENPOS]\nLEFT=250\n\n[ANDERS]\nTOP=9\n", "SCREENPOS", "TOP",
              "15", "[SCREENPOS]\nLEFT=250\nTOP=15\n\n[ANDERS]\nTOP=9\n"},
        Write{"OnlyTheFirstOfTwoEntries", "[S]\nK=1\nK=2\n", "S", "K", "3", "[S]\nK=3\nK=2\n"},
        Write{"AKeyInACommentIsNoEntry", "[S]\n;K=1\n", "S", "K", "3", "[S]\n;K=1\nK=3\n"},
        Write{"MissingSectionAddedAtTheEnd", "[SITES]\nEZAT=a\n", "SCREENPOS", "LEFT", "0",
              "[SITES]\nEZAT=a\n[SCREENPOS]\nLEFT=0\n"},
        Write{"LastLineWithoutLineEnd", "[SCREENPOS]\nLEFT=250", "SCREENPOS", "TOP", "250",
              "[SCREENPOS]\nLEFT=250\nTOP=250\n"},
        Write{"SectionHeaderAsLastLine", "[SCREENPOS]", "SCREENPOS", "TOP", "250", "[SCREENPOS]\nTOP=250\n"},
        Write{"CrLfLinesStayCrLf", "[SCREENPOS]\r\nLEFT=250\r\n", "SCREENPOS", "LEFT", "375",
              "[SCREENPOS]\r\nLEFT=375\r\n"},
        Write{"AddedLinesFollowCrLf", "[A]\r\nX=1\r\n", "SCREENPOS", "TOP", "15",
              "[A]\r\nX=1\r\n[SCREENPOS]\r\nTOP=15\r\n"},
        Write{"EmptyValueReplaced", "[SCREENPOS]\nLEFT=\nTOP=5\n", "SCREENPOS", "LEFT", "30",
              "[SCREENPOS]\nLEFT=30\nTOP=5\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvex
