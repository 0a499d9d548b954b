#include "codec/windows1252.hpp"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/windows1252_reference.hpp"

namespace korvex {
namespace {

TEST(Windows1252, RoundTripsEveryByte) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(Utf8ToWindows1252(Windows1252ToUtf8(all)), all);
}

TEST(Windows1252, ConvertsTheLettersOfTheHighBlock) {
    EXPECT_EQ(Windows1252ToUtf8("Jos\xe9 \x80 \x8a\x9f"), "Jos\u00e9 \u20ac \u0160\u0178");
    EXPECT_EQ(Utf8ToWindows1252("\u00c7a \u0153uvre \u20ac"),
              "\xc7"
              "a \x9cuvre \x80");
}

TEST(Windows1252, ReplacesWhatItCannotHold) {
    EXPECT_EQ(Utf8ToWindows1252("\u4e2d x"), "? x");
    EXPECT_EQ(Utf8ToWindows1252("a\xc3"), "a?");  // cut sequence
    EXPECT_EQ(Utf8ToWindows1252("\xff"
                                "b"),
              "?b");  // invalid lead byte
}

// Texts of every length up to a few words, of ASCII with bytes of each
// kind mixed in at random places: bytes of the high block, of Latin-1, the
// five without a character of their own, and NUL.
TEST(Windows1252, ConvertsAsEachByteInTurnDefinesIt) {
    std::mt19937 random(1022);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const std::size_t length = static_cast<std::size_t>(round % 67);
        const unsigned share = 1 + random() % 16;  // one byte in share is not ASCII
        for (std::size_t i = 0; i < length; ++i) {
            text +=
                random() % share == 0 ? static_cast<char>(0x80 + random() % 128) : static_cast<char>(random() % 128);
        }
        ASSERT_EQ(Windows1252ToUtf8(text), testing::Windows1252ToUtf8ByteByByte(text)) << "round " << round;
    }
}

TEST(Windows1252, ConvertsEveryByteAtEveryPlaceOfAWord) {
    for (int byte = 0; byte < 256; ++byte) {
        for (std::size_t at = 0; at < 17; ++at) {
            std::string text(17, 'a');
            text[at] = static_cast<char>(byte);
            ASSERT_EQ(Windows1252ToUtf8(text), testing::Windows1252ToUtf8ByteByByte(text)) << byte << " at " << at;
        }
    }
}

// Sequences that are not UTF-8 become '?' for each byte that cannot start a
// character; the character they would stand for never appears.
struct Invalid {
    const char* name;
    std::string utf8;
    std::string expected;
    friend void PrintTo(const Invalid& c, std::ostream* os) { *os << c.name; }
};

class InvalidUtf8 : public ::testing::TestWithParam<Invalid> {};

TEST_P(InvalidUtf8, BecomesQuestionMarks) { EXPECT_EQ(Utf8ToWindows1252(GetParam().utf8), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Sequences, InvalidUtf8,
                         ::testing::Values(Invalid{"OverlongPlus",
                                                   "a\xC0\xAB"
                                                   "b",
                                                   "a??b"},
                                           Invalid{"OverlongNul", "\xC0\x80", "??"},
                                           Invalid{"OverlongSlashInThreeBytes", "\xE0\x80\xAF", "???"},
                                           Invalid{"OverlongEuroInFourBytes", "\xF0\x82\x82\xAC", "????"},
                                           Invalid{"HighestOverlongOfTwoBytes", "\xC1\xBF", "??"},
                                           Invalid{"HighSurrogate", "\xED\xA0\x80", "???"},
                                           Invalid{"LowSurrogate", "\xED\xBF\xBF", "???"},
                                           Invalid{"AboveTheLastCodePoint", "\xF4\x90\x80\x80", "????"},
                                           Invalid{"LeadBeyondTheLastCodePoint", "\xF5\x80\x80\x80", "????"},
                                           Invalid{"LoneContinuation",
                                                   "\x80"
                                                   "x",
                                                   "?x"},
                                           Invalid{"CutBeforeAnotherCharacter", "\xE2\x82\xC3\xA9", "??\xE9"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The edges of what is valid still decode.
TEST(Windows1252, DecodesTheSmallestFormOfEachLength) {
    EXPECT_EQ(Utf8ToWindows1252("\x7F \xC2\x81 \xC2\xA0"), "\x7F \x81 \xA0");         // U+0081 keeps its own code
    EXPECT_EQ(Utf8ToWindows1252("\xE0\xA0\x80 \xED\x9F\xBF \xEE\x80\x80"), "? ? ?");  // no Windows-1252 code
    EXPECT_EQ(Utf8ToWindows1252("\xF0\x90\x80\x80 \xF4\x8F\xBF\xBF"), "? ?");
    EXPECT_EQ(Utf8ToWindows1252("\xE2\x82\xAC"), "\x80");
}

}  // namespace
}  // namespace korvex
