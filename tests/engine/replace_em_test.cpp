// Decoding the numeric character references of the association's page.
#include <gtest/gtest.h>

#include <random>

#include "engine/chain.hpp"
#include "engine/character_references.hpp"
#include "tests/support/fakes.hpp"
#include "tests/support/fixture_pages.hpp"
#include "tests/support/replace_em_reference.hpp"

namespace korvex {
namespace {

using namespace korvex::testing;

// Runs ReplaceEm in a FakeWindow of its own, so no state passes from one check to the next.
// ReplaceEm rewrites Pagina in place, and the result is returned as a copy because the window is
// gone once the function returns.
Text Decoded(const Text& text) {
    FakeWindow fw;
    fw.form.Pagina = text;
    ReplaceEm(fw.form);
    return fw.form.Pagina;
}

struct Row {
    Text reference;
    unsigned char code;
    friend void PrintTo(const Row& r, std::ostream* os) { *os << r.reference; }
};

class TableRow : public ::testing::TestWithParam<Row> {};

TEST_P(TableRow, BecomesTheCharacterOfItsNumberEverywhere) {
    // The cast keeps the bit pattern where char is signed: 233 becomes the single byte 0xE9, not a
    // multi-byte UTF-8 sequence.
    const Text c(1, static_cast<char>(GetParam().code));
    const Text& ref = GetParam().reference;
    // Two occurrences, one between letters and one at the very end, so decoding only the first
    // would fail: "x&#233;y &#233;" must give "x\xE9y \xE9".
    EXPECT_EQ(Decoded("x" + ref + "y " + ref), "x" + c + "y " + c);
}

// The rows are 39, 199, 224 to 246 and 249 to 252, which makes 29. Tests are named after the code,
// so each code may appear only once: gtest rejects duplicate names.
INSTANTIATE_TEST_SUITE_P(
    All29, TableRow,
    ::testing::Values(Row{"&#039;", 39}, Row{"&#199;", 199}, Row{"&#224;", 224}, Row{"&#225;", 225}, Row{"&#226;", 226},
                      Row{"&#227;", 227}, Row{"&#228;", 228}, Row{"&#229;", 229}, Row{"&#230;", 230},
                      Row{"&#231;", 231}, Row{"&#232;", 232}, Row{"&#233;", 233}, Row{"&#234;", 234},
                      Row{"&#235;", 235}, Row{"&#236;", 236}, Row{"&#237;", 237}, Row{"&#238;", 238},
                      Row{"&#239;", 239}, Row{"&#240;", 240}, Row{"&#241;", 241}, Row{"&#242;", 242},
                      Row{"&#243;", 243}, Row{"&#244;", 244}, Row{"&#245;", 245}, Row{"&#246;", 246},
                      Row{"&#249;", 249}, Row{"&#250;", 250}, Row{"&#251;", 251}, Row{"&#252;", 252}),
    [](const auto& info) { return "code_" + std::to_string(info.param.code); });

class NotInTheTable : public ::testing::TestWithParam<Text> {};

TEST_P(NotInTheTable, StaysUnchanged) {
    // Plain text on both sides shows that a near miss neither changes itself nor swallows its
    // neighbours.
    const Text text = "Jan " + GetParam() + " Vries";
    EXPECT_EQ(Decoded(text), text);
}

INSTANTIATE_TEST_SUITE_P(References, NotInTheTable,
                         ::testing::Values(Text("&#39;"),                   // the apostrophe with two digits
                                           Text("&#247;"), Text("&#248;"),  // division sign, o with stroke
                                           Text("&#192;"), Text("&#200;"), Text("&#201;"),  // capitals other than 199
                                           Text("&#209;"), Text("&#214;"), Text("&#220;"),
                                           Text("&#223;"),  // sharp s
                                           Text("&#253;"), Text("&#254;"),
                                           Text("&#255;"),  // the small letters above 252
                                           Text("&#xE9;"), Text("&#XE9;"), Text("&#x27;"),   // hexadecimal
                                           Text("&eacute;"), Text("&apos;"), Text("&amp;"),  // named
                                           Text("&#233"), Text("&#233 ;"),           // no semicolon right behind
                                           Text("&amp;#233;"), Text("&#038;#233;"),  // the ampersand itself escaped
                                           Text("&#0233;"), Text("&#2330;"),
                                           Text("&# 233;"),  // other numbers of digits
                                           Text("#233;"), Text("&233;")));

TEST(ReplaceEm, BackToBackReferencesAreAllReplaced) {
    EXPECT_EQ(Decoded("&#233;&#232;&#039;&#039;"), "\xE9\xE8''");
    // The first ampersand starts no reference, but the second does. Only the six characters from
    // there are replaced, so the outer "&" and the last ";" stay.
    EXPECT_EQ(Decoded("&&#233;;"), "&\xE9;");
    EXPECT_EQ(Decoded("&#233;&#39;&#252;"), "\xE9&#39;\xFC");
}

TEST(ReplaceEm, TextWithoutReferencesComesBackUnchanged) {
    EXPECT_EQ(Decoded(""), "");
    // Holds the parts of a reference apart from each other, and a raw 0xE9, the byte that &#233;
    // decodes to, which must pass through as it is.
    const Text page = "Call sign\tPA3XYZ Name Jan 'S-GRAVENHAGE # ; 233 \xE9";
    EXPECT_EQ(Decoded(page), page);
}

TEST(ReplaceEm, DecodesPaginaOnly) {
    FakeWindow fw;
    fw.form.Pagina = "Ren&#233;";
    fw.w().Text1 = "Ren&#233;";
    fw.w().lblNaam2 = "Ren&#233;";
    ReplaceEm(fw.form);
    EXPECT_EQ(fw.form.Pagina, "Ren\xE9");
    EXPECT_EQ(fw.w().Text1, "Ren&#233;");
    EXPECT_EQ(fw.w().lblNaam2, "Ren&#233;");
}

// A page of random pieces: references of the table, near misses of them
// (another number, a missing or extra character, an escaped ampersand),
// their single characters, which can line up into references of their own,
// and any byte at all.
Text GeneratedPage(std::mt19937& random, std::size_t pieces) {
    // "&#&#233;;" hides a real reference inside a broken one: the inner part decodes and leaves
    // "&#\xE9;".
    static const std::vector<Text> kNearMisses = {"&#39;",   "&#0233;",   "&#2330;", "&#233",      "&#23;",
                                                  "&# 233;", "&#x27;",    "&amp;",   "&amp;#233;", "&#038;#233;",
                                                  "&#247;",  "&#200;",    "&#255;",  "&#999;",     "&#000;",
                                                  "&&",      "&#&#233;;", "#233;",   "&233;"};
    static const Text kSingles = "&#;0123456789 ";
    Text page;
    for (std::size_t i = 0; i < pieces; ++i) {
        // One fifth of the pieces are table references, one fifth near misses, two fifths single
        // characters and one fifth arbitrary bytes. Plain modulo is used because the standard
        // fixes the output of mt19937 but not that of its distributions, so the pages are the same
        // with every library.
        switch (random() % 5) {
            case 0:
                page += kCharacterReferences[random() % kCharacterReferences.size()].reference;
                break;
            case 1:
                page += kNearMisses[random() % kNearMisses.size()];
                break;
            case 2:
            case 3:
                page += kSingles[random() % kSingles.size()];
                break;
            default:
                // Covers 0 to 255, so zero bytes and bytes above 127 turn up inside pages too.
                page += static_cast<char>(random() % 256);
                break;
        }
    }
    return page;
}

TEST(ReplaceEm, GivesWhatTheRowsGiveAppliedOneAfterTheOther) {
    // The fixed seed makes each run build the same pages, so the page number in a failure message
    // is enough to find the page again.
    std::mt19937 random(20040713);
    std::size_t decoded = 0;
    for (int page = 0; page < 2000; ++page) {
        const Text text = GeneratedPage(random, random() % 300);
        const Text expected = ReplaceEmRowByRow(text);
        ASSERT_EQ(Decoded(text), expected) << "page " << page << ": " << Shown(text);
        // Each decoded reference shortens the text: six characters such as &#233; become one byte
        // and add 5 to the sum. The check after the loop thus asks for more than 2000 such
        // replacements, so the comparison cannot pass on pages with nothing to decode.
        decoded += text.size() - expected.size();
    }
    EXPECT_GT(decoded, 10000u) << "the pages hold references of the table";
}

TEST(ReplaceEm, ReferencesAtTheVeryEndAndCutShortThere) {
    // Looking for six characters from an ampersand must not run past the end of the text.
    // "&#252;&#25" has a full reference followed by only four characters, and "&" has nothing
    // behind it.
    for (const Text& text : {Text("&#252;"), Text("x&#252;"), Text("&#25"), Text("&"), Text("&#252;&"),
                             Text("&#252;&#25"), Text("&&#252;")}) {
        EXPECT_EQ(Decoded(text), ReplaceEmRowByRow(text)) << Shown(text);
    }
}

}  // namespace
}  // namespace korvex
