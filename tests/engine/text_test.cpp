/*
 * Pins down the edges of the engine's text functions and of Number. Positions count from 1, Find
 * answers 0 for an absent needle, and a start or count out of range fails with number 5. Find, Mid
 * and ReplaceAll run through tables of cases, each table feeding one parameterised test, while the
 * other functions are checked directly. Failures go through FailureOf, which is expected to give
 * the failure's number, or 0 when the call succeeds.
 */
#include "engine/text.hpp"

#include <gtest/gtest.h>

#include <climits>

#include "tests/support/failure_of.hpp"

namespace korvex {
namespace {

using testing::FailureOf;

struct FindCase {
    Number start;
    Text text, needle;
    Number expected;
};

class FindTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindTest, FindsFirstOccurrenceAtOrAfterStart) {
    const auto& c = GetParam();
    EXPECT_EQ(Find(c.start, c.text, c.needle), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, FindTest,
    ::testing::Values(FindCase{1, "", "", 0},                                  // nothing is found in an empty text
                      FindCase{1, "", "a", 0}, FindCase{1, "abc", "", 1},      // an empty needle is found at start
                      FindCase{3, "abc", "", 3}, FindCase{4, "abc", "", 0},    // start beyond the end
                      FindCase{4, "abc", "c", 0}, FindCase{3, "abc", "c", 3},  // needle exactly at start
                      FindCase{4, "abcabc", "abc", 4},  // position counts from the text's beginning
                      FindCase{2, "abcabc", "abc", 4}, FindCase{1, "abc", "abcd", 0},     // needle longer than the rest
                      FindCase{2, "abc", "bcd", 0}, FindCase{1, "Niet niet", "niet", 6},  // exact case
                      FindCase{1, "xyz", "Y", 0}));

// The start is judged before anything else: even the empty text and needle at -3 give failure 5,
// not the 0 that an empty text gives for a start of 1.
TEST(Find, StartBelowOneFailsWith5EvenWhenTheNeedleOccurs) {
    EXPECT_EQ(FailureOf([] { Find(0, "abc", "a"); }), 5);
    EXPECT_EQ(FailureOf([] { Find(-3, "", ""); }), 5);
}

TEST(Find, AbsentMarkerPlusDistanceIsAValidStart) {
    // The needle is absent, so 0 + 13 = 13, which lies beyond the ten characters of the text.
    // Label cuts add such a distance without testing for 0 first, so the next Find must accept
    // that start and not fail.
    const Number p = Find(1, "short page", "Vergunning") + 13;
    EXPECT_EQ(p, 13);
    EXPECT_EQ(FailureOf([&] { Find(p, "short page", "x"); }), 0);
}

struct MidCase {
    Text text;
    Number start, length;  // length -1 here means: the form without a length
    Text expected;
};

class MidTest : public ::testing::TestWithParam<MidCase> {};

TEST_P(MidTest, Cuts) {
    const auto& c = GetParam();
    // Because -1 selects the two-argument form, a real length of -1 cannot stand in the table; the
    // test for invalid arguments covers it.
    if (c.length == -1) {
        EXPECT_EQ(Mid(c.text, c.start), c.expected);
    } else {
        EXPECT_EQ(Mid(c.text, c.start, c.length), c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Edges, MidTest,
                         ::testing::Values(MidCase{"abcdef", 3, 0, ""},
                                           MidCase{"abcdef", 7, 3, ""},          // start one past the end
                                           MidCase{"abcdef", 2, 1000, "bcdef"},  // length past the end
                                           MidCase{"abcdef", 2, 3, "bcd"}, MidCase{"abcdef", 1, -1, "abcdef"},
                                           MidCase{"abcdef", 6, -1, "f"}, MidCase{"abcdef", 9, -1, ""}));

TEST(Mid, InvalidArgumentsFailWith5) {
    EXPECT_EQ(FailureOf([] { Mid("abc", 0, 3); }), 5);
    EXPECT_EQ(FailureOf([] { Mid("abc", 3, -1); }), 5);
    EXPECT_EQ(FailureOf([] { Mid("abc", 0); }), 5);
    // Nothing could be cut here anyway, yet a start of 0 still fails: the arguments are checked
    // even for an empty text.
    EXPECT_EQ(FailureOf([] { Mid("", 0, 0); }), 5);
}

TEST(LeftRight, CountsAtTheirEdges) {
    EXPECT_EQ(Left("abcde", 8), "abcde");
    EXPECT_EQ(Left("abcde", 0), "");
    EXPECT_EQ(Left("abcde", 2), "ab");
    EXPECT_EQ(Right("a", 2), "a");
    EXPECT_EQ(Right("abcde", 2), "de");
    EXPECT_EQ(Right("abcde", 0), "");
    EXPECT_EQ(FailureOf([] { Left("abc", -1); }), 5);
    EXPECT_EQ(FailureOf([] { Right("abc", -1); }), 5);
}

struct ReplaceCase {
    Text text, find, replacement, expected;
};

class ReplaceAllTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceAllTest, ScansOnceFromLeftToRight) {
    const auto& c = GetParam();
    EXPECT_EQ(ReplaceAll(c.text, c.find, c.replacement), c.expected);
}

// In "aaa" the match at 1 uses up two characters and the scan goes on at 3, leaving one "a": "ba".
// An empty search text leaves the text as it is.
INSTANTIATE_TEST_SUITE_P(Edges, ReplaceAllTest,
                         ::testing::Values(ReplaceCase{"a-b--c-", "-", "", "abc"},
                                           ReplaceCase{"2500 S-GRAVENHAGE S-G", "S-G", "'S-G",
                                                       "2500 'S-GRAVENHAGE 'S-G"},  // inserted text not rescanned
                                           ReplaceCase{"abc", "", "x", "abc"}, ReplaceCase{"", "a", "b", ""},
                                           ReplaceCase{"aaa", "aa", "b", "ba"},    // occurrences do not overlap
                                           ReplaceCase{"AbA", "a", "x", "AbA"}));  // exact case

TEST(IsNumeric, OnlyDecimalDigits) {
    EXPECT_FALSE(IsNumeric(""));
    EXPECT_FALSE(IsNumeric(" "));
    EXPECT_FALSE(IsNumeric("A"));
    EXPECT_FALSE(IsNumeric("-"));
    for (char d = '0'; d <= '9'; ++d) EXPECT_TRUE(IsNumeric(Text(1, d))) << d;
}

TEST(UpperLower, MapEveryWindows1252LetterWithAPartner) {
    // à..þ (without ÷) and š, œ, ž, ÿ against their capitals.
    Text lower, upper;
    for (int c = 0xE0; c <= 0xFE; ++c) {
        // 0xF7 is the division sign; 0x20 below it lies the multiplication sign, which is not its
        // capital.
        if (c == 0xF7) continue;
        lower += static_cast<char>(c);
        upper += static_cast<char>(c - 0x20);
    }
    // These pairs do not share the distance of 0x20: 0x9A to 0x8A is 0x10, and 0xFF to 0x9F is
    // 0x60.
    lower += "\x9a\x9c\x9e\xff";
    upper += "\x8a\x8c\x8e\x9f";
    // Appended separately because a hex escape takes in every hex digit behind it: joined to
    // "\xff", the letters a, b and c would become part of that escape.
    lower += "abcxyz";
    upper += "ABCXYZ";
    EXPECT_EQ(Upper(lower), upper);
    EXPECT_EQ(Lower(upper), lower);
    EXPECT_EQ(Lower(Upper("pA3\xe9")), "pa3\xe9");
}

TEST(UpperLower, LeaveCharactersWithoutAPartner) {
    // Two literals, so that the 0 of "0-9" is not read as a further digit of the escape \xd7.
    const Text same =
        "\xdf\xb5\xf7\xd7"
        "0-9 <>&#;";  // ß µ ÷ × and non-letters
    EXPECT_EQ(Upper(same), same);
    EXPECT_EQ(Lower(same), same);
    EXPECT_NE(Text("P"), Lower("P"));
}

TEST(Number, ArithmeticOutsideSigned32BitFailsWith6) {
    // The sum itself must raise the failure, as its result is not used.
    EXPECT_EQ(FailureOf([] { Number(INT_MAX) + 1; }), 6);
    EXPECT_EQ(FailureOf([] { Number(INT_MIN) - 1; }), 6);
    EXPECT_EQ(Number(0) - 600, -600);
    EXPECT_EQ(Str(Number(-120)), "-120");
    EXPECT_EQ(Number(), 0);  // a number never assigned reads as 0
}

}  // namespace
}  // namespace korvex
