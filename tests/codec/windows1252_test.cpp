#include "windows1252.hpp"

#include <gtest/gtest.h>

namespace korvex {
namespace {

TEST(Windows1252, RoundTripsEveryByte) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(Utf8ToWindows1252(Windows1252ToUtf8(all)), all);
}

TEST(Windows1252, ConvertsTheLettersOfTheHighBlock) {
    EXPECT_EQ(Windows1252ToUtf8("Jos\xe9 \x80 \x8a\x9f"), "Jos\u00e9 \u20ac \u0160\u0178");
    EXPECT_EQ(Utf8ToWindows1252("\u00c7a \u0153uvre \u20ac"), "\xc7" "a \x9cuvre \x80");
}

TEST(Windows1252, ReplacesWhatItCannotHold) {
    EXPECT_EQ(Utf8ToWindows1252("\u4e2d x"), "? x");
    EXPECT_EQ(Utf8ToWindows1252("a\xc3"), "a?");      // cut sequence
    EXPECT_EQ(Utf8ToWindows1252("\xff" "b"), "?b");   // invalid lead byte
}

}  // namespace
}  // namespace korvex
