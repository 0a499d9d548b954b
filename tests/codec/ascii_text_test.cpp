// Windows-1252 texts spelled in printable ASCII, as strict ADIF holds them.
#include "codec/ascii_text.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace korvex {
namespace {

// One conversion to check: the bytes given and the exact text expected back. Both are built from
// plain literals, which end at the first NUL, so a case cannot hold a zero byte this way.
struct AsciiCase {
    std::string windows1252, ascii;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// AsciiCase. It prints the expected side, which is printable where the input may hold raw high
// bytes.
void PrintTo(const AsciiCase& c, std::ostream* os) { *os << '"' << c.ascii << '"'; }

class Transliteration : public ::testing::TestWithParam<AsciiCase> {};

TEST_P(Transliteration, GivesBaseLettersAndQuestionMarks) {
    EXPECT_EQ(AsciiOf(GetParam().windows1252), GetParam().ascii);
}

// The output may be longer than the input: the five bytes C6 E6 8C 9C DF give the ten characters
// "AEaeOEoess". Some literals are split because a hex escape takes in every hex digit after it:
// "\xFCde" would be read as one escape.
INSTANTIATE_TEST_SUITE_P(
    Letters, Transliteration,
    ::testing::Values(AsciiCase{"Jan de Vries 73!", "Jan de Vries 73!"},
                      AsciiCase{"\xC0\xC1\xC2\xC3\xC4\xC5\xE0\xE1\xE2\xE3\xE4\xE5", "AAAAAAaaaaaa"},
                      AsciiCase{"\xC8\xC9\xCA\xCB\xE8\xE9\xEA\xEB", "EEEEeeee"},
                      AsciiCase{"\xCC\xCD\xCE\xCF\xEC\xED\xEE\xEF", "IIIIiiii"},
                      AsciiCase{"\xD2\xD3\xD4\xD5\xD6\xD8\xF2\xF3\xF4\xF5\xF6\xF8", "OOOOOOoooooo"},
                      AsciiCase{"\xD9\xDA\xDB\xDC\xF9\xFA\xFB\xFC", "UUUUuuuu"},
                      AsciiCase{"\xC7\xE7\xD1\xF1\xDD\xFD\xFF\x9F", "CcNnYyyY"},
                      AsciiCase{"\x8A\x9A\x8E\x9E\x83", "SsZzf"}, AsciiCase{"\xC6\xE6\x8C\x9C\xDF", "AEaeOEoess"},
                      AsciiCase{"\xD0\xF0\xDE\xFE", "DdTHth"}, AsciiCase{"\xAA\xBA\xB5", "aou"},
                      AsciiCase{"Fran\xE7ois M\xFCller-L\xFC"
                                "denscheid",
                                "Francois Muller-Ludenscheid"},
                      AsciiCase{"Stra\xDF"
                                "e 5, \xC5lesund",
                                "Strasse 5, Alesund"},
                      AsciiCase{"a\xA0"
                                "b",
                                "a b"},
                      // The mark behind a value cut to its first 4,000 characters.
                      AsciiCase{"Kerkstraat \x85", "Kerkstraat ..."}));

// Each byte without a base letter gives one '?', so nine symbols give nine marks; CR and LF pass
// through, unlike the other control bytes here.
INSTANTIATE_TEST_SUITE_P(Others, Transliteration,
                         ::testing::Values(AsciiCase{"\x80 \x84\x86\x87\x89", "? ????"},
                                           AsciiCase{"\x91t Hofje\x92 \x93x\x94 \x96\x97", "?t Hofje? ?x? ??"},
                                           AsciiCase{"\xA9\xAE\xB0\xB1\xBD\xD7\xF7\xBF\xA1", "?????????"},
                                           AsciiCase{"\x01\x1F\x7F\x81\x8D", "?????"}, AsciiCase{"a\r\nb", "a\r\nb"}));

}  // namespace
}  // namespace korvex
