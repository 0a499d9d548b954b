// The phone directory lookup: whether to ask, the request, and the number
// cut from the read-out block.
#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "engine/chain.hpp"
#include "tests/support/fakes.hpp"
#include "tests/support/fixture_pages.hpp"

namespace korvex {
namespace {

using namespace korvex::testing;

// The block's start marker is put at 101 in the pages below: block position
// b is page position B(b).
constexpr int B(int blockPosition) { return blockPosition + 100; }

// A search whose address panel the callbook filled, about to ask the phone
// directory.
struct Phone : FakeWindow {
    // Sets the fields so that a lookup does take place: a name is present and the region does not
    // end in 00. A test then changes only the field it is about. The place begins behind the first
    // seven characters, so "1234AB AMSTERDAM" gives AMSTERDAM.
    Phone() : FakeWindow(TestSites()) {
        AsIfSearching(form, "PA3XYZ");
        w().lblNaam2 = "Jan de Vries";
        w().lblAdres2 = "Dorpsstraat 1";
        w().lblWoonplaats2 = "1234AB AMSTERDAM";
        w().lblRegio2 = "12";
        w().lblVoortgang = "Zoeken bij de Telefoongids";
        // Not empty, so that the checks at the end can tell that Pagina was cleared.
        form.Pagina = "the callbook's page";
    }
    // The request that belongs to the values set above: the encoded name, the place without its
    // postcode and the first character of the street. Change it together with them.
    Text url() const { return PhoneUrl("Jan%20de%20Vries", "AMSTERDAM", "D"); }
};

::testing::AssertionResult EndedWithZoekenGereed(Phone& fw) {
    // Tests the caption, the page and the rest of the window in turn and reports the first that is
    // wrong, so a failure says which part of the ending was missed.
    if (fw.w().lblVoortgang != "Zoeken gereed") {
        return ::testing::AssertionFailure() << "progress " << Shown(fw.w().lblVoortgang);
    }
    if (fw.form.Pagina != "") return ::testing::AssertionFailure() << "Pagina not emptied";
    return SearchEnded(fw.w());
}

// Without a name the phone field is left as it was, in text and colour. That differs from a region
// that is not looked up, where a red message is written. The search is still ended in the usual
// way.
TEST(TELEFOON, EmptyNameAsksNothing) {
    Phone fw;
    fw.w().lblNaam2 = "";
    // An old text, so that being left alone can be told from being emptied.
    fw.w().lblTelefoon2 = "oud";
    TELEFOON(fw.form);
    EXPECT_TRUE(fw.inet.opened.empty());
    EXPECT_TRUE(fw.inet1.opened.empty());
    EXPECT_EQ(fw.w().lblTelefoon2, "oud");
    EXPECT_EQ(fw.w().lblTelefoon2ForeColor, ForeColor::Default);
    EXPECT_TRUE(EndedWithZoekenGereed(fw));
}

struct RegionCase {
    Text regio;
    // Whether a request to the directory is expected.
    bool asked;
    friend void PrintTo(const RegionCase& c, std::ostream* os) { *os << Shown(c.regio); }
};

class Region : public ::testing::TestWithParam<RegionCase> {};

// Both outcomes end in red, and only the text tells them apart: "Niet opgezocht" means that no
// request was made, "Niets gevonden" that one was made without result.
TEST_P(Region, EndingIn00IsNotLookedUp) {
    Phone fw;
    fw.w().lblRegio2 = GetParam().regio;
    TELEFOON(fw.form);
    if (GetParam().asked) {
        // Comparing the whole list proves that there was one request and no more.
        EXPECT_EQ(fw.inet.opened, std::vector<Text>{fw.url()});
        EXPECT_EQ(fw.w().lblTelefoon2, "Niets gevonden");  // the page was empty
    } else {
        EXPECT_TRUE(fw.inet.opened.empty());
        EXPECT_EQ(fw.w().lblTelefoon2, "Niet opgezocht");
    }
    EXPECT_EQ(fw.w().lblTelefoon2ForeColor, ForeColor::Red);
    EXPECT_TRUE(EndedWithZoekenGereed(fw));
}

// The region is compared as text and not as a number: 0 and the empty region are looked up, since
// they don't have two zeros at the end, while 100 is not. O0 begins with the letter O.
INSTANTIATE_TEST_SUITE_P(Regions, Region,
                         ::testing::Values(RegionCase{"00", false}, RegionCase{"100", false}, RegionCase{"0", true},
                                           RegionCase{"7", true}, RegionCase{"", true}, RegionCase{"01", true},
                                           RegionCase{"10", true}, RegionCase{"O0", true}),
                         [](const auto& info) {
                             // A test name can't be empty, so the empty region gets a word of its
                             // own.
                             return info.param.regio.empty() ? std::string("empty") : "r" + info.param.regio;
                         });

// ---------------------------------------------------------------------------
// The request.

struct UrlCase {
    const char* name;
    Text naam, woonplaats, adres;
    // Put together by PhoneUrl from parts that are written out already encoded, so the encoding
    // under test is not used to make the expected value.
    Text url;
    friend void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.name; }
};

class Request : public ::testing::TestWithParam<UrlCase> {};

// Also checks that ZoekURL keeps the address that was asked, and that the request goes through
// inet and leaves inet1 alone.
TEST_P(Request, EncodesNamePlaceAndStreet) {
    const auto& c = GetParam();
    Phone fw;
    fw.w().lblNaam2 = c.naam;
    fw.w().lblWoonplaats2 = c.woonplaats;
    fw.w().lblAdres2 = c.adres;
    TELEFOON(fw.form);
    EXPECT_EQ(fw.inet.opened, std::vector<Text>{c.url});
    EXPECT_EQ(fw.form.ZoekURL, c.url);
    EXPECT_TRUE(fw.inet1.opened.empty());
}

// The street is cut to its first character before it is encoded: "%20" gives "%", which becomes
// %25, and a street that begins with an apostrophe gives %27. The place starts at the eighth
// character, so "1234AB " leaves nothing and "1234AB Z" leaves Z. An empty place or street does
// not stop the request; its part is just empty.
INSTANTIATE_TEST_SUITE_P(
    Values, Request,
    ::testing::Values(
        UrlCase{"blanks", "Jan de Vries", "1234AB AMSTERDAM", "Dorpsstraat 1",
                PhoneUrl("Jan%20de%20Vries", "AMSTERDAM", "D")},
        UrlCase{"apostrophes", "Jan O'Brien", "5211AB 'S-HERTOGENBOSCH", "'t Hofje 3",
                PhoneUrl("Jan%20O%27Brien", "%27S-HERTOGENBOSCH", "%27")},
        // One byte per character: an accented letter is its Windows-1252 byte.
        UrlCase{"accented_letters", "Ren\xE9 M\xFCller", "1234AB ZO\xCB", "\xC9glise 2",
                PhoneUrl("Ren%E9%20M%FCller", "ZO%CB", "%C9")},
        UrlCase{"ampersands", "Smit & Zn", "1234AB A&B", "&straat 1", PhoneUrl("Smit%20%26%20Zn", "A%26B", "%26")},
        UrlCase{"reserved_characters", "a/b?c=d#e+f", "1234AB x:y@z", "%20",
                PhoneUrl("a%2Fb%3Fc%3Dd%23e%2Bf", "x%3Ay%40z", "%25")},
        UrlCase{"unreserved_characters_pass", "a-b.c_d~e", "1234AB S-G.x_y~", "-",
                PhoneUrl("a-b.c_d~e", "S-G.x_y~", "-")},
        UrlCase{"street_beginning_with_a_digit", "Jan", "1234AB X", "12 Dorpsstraat", PhoneUrl("Jan", "X", "1")},
        UrlCase{"empty_street", "Jan", "1234AB X", "", PhoneUrl("Jan", "X", "")},
        UrlCase{"city_of_seven_characters", "Jan", "1234AB ", "A 1", PhoneUrl("Jan", "", "A")},
        UrlCase{"city_of_eight_characters", "Jan", "1234AB Z", "A 1", PhoneUrl("Jan", "Z", "A")},
        UrlCase{"empty_city", "Jan", "", "A 1", PhoneUrl("Jan", "", "A")}),
    CaseName{});

// ---------------------------------------------------------------------------
// The number.

struct NumberCase {
    const char* name;
    Text page;
    // The text looked for in the page. Its first character is also part of the request.
    Text adres;
    Text before;  // lblTelefoon2 before the lookup
    Text telefoon;
    // Black goes with a number, red with "Niets gevonden".
    ForeColor color;
    friend void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }
};

// In the pages, a number is the 11 characters behind "number>", or fewer if the block or page ends
// sooner. In number_cut_short_by_the_end_marker the mark at 1100 takes seven characters, so the
// number starts at 1107 and the end marker at 1111 leaves four: 0201. With nothing at all behind
// the mark the result is "Niets gevonden".
class PhoneNumber : public ::testing::TestWithParam<NumberCase> {};

// The lookup finds the address first, goes back 600 characters and takes the first "number>" from
// there on, which may stand before or after the address. With the address at 1000 the search
// starts at 400: a mark at 400 is used, one at 399 is passed over.
TEST_P(PhoneNumber, IsCutBehindTheFirstNumberMarkFrom600BeforeTheAddress) {
    const auto& c = GetParam();
    Phone fw;
    fw.w().lblAdres2 = c.adres;
    fw.w().lblTelefoon2 = c.before;
    // The page is served only for the request this address leads to. With an empty address the
    // street part is empty as well, and the key has to follow that.
    Serve(fw.inet, {{PhoneUrl("Jan%20de%20Vries", "AMSTERDAM", Left(c.adres, 1)), c.page}});
    TELEFOON(fw.form);
    EXPECT_EQ(fw.w().lblTelefoon2, c.telefoon);
    EXPECT_EQ(fw.w().lblTelefoon2ForeColor, c.color);
    EXPECT_TRUE(EndedWithZoekenGereed(fw));
}

// Its first letter, D, is the street part of the request in most of the cases below.
const Text kAddress = "Dorpsstraat 1";

// Positions count from 1. An address at 601 lets the search start at 1, while one at 600 would
// start at 0, which counts as no number found and also replaces a number shown earlier. If a
// marker is missing, or the end marker comes only before the start marker, positions are those of
// the whole page: with the address at 700 the search starts at 100 and finds the mark at 200 or
// 250.
INSTANTIATE_TEST_SUITE_P(
    Pages, PhoneNumber,
    ::testing::Values(
        NumberCase{
            "number_before_the_address",
            Build({{B(1), kBlockStart}, {B(700), "number>020-1234567"}, {B(1000), kAddress}, {B(1100), kBlockEnd}},
                  1300),
            kAddress, "", "020-1234567", ForeColor::Black},
        NumberCase{
            "number_after_the_address",
            Build({{B(1), kBlockStart}, {B(1000), kAddress}, {B(1100), "number>020-7654321"}, {B(1200), kBlockEnd}},
                  1400),
            kAddress, "", "020-7654321", ForeColor::Black},
        NumberCase{"number_more_than_600_before_is_passed_over",
                   Build({{B(1), kBlockStart},
                          {B(300), "number>011-1111111"},
                          {B(1000), kAddress},
                          {B(1100), "number>022-2222222"},
                          {B(1200), kBlockEnd}},
                         1400),
                   kAddress, "", "022-2222222", ForeColor::Black},
        NumberCase{"number_exactly_600_before",
                   Build({{B(1), kBlockStart},
                          {B(400), "number>044-4444444"},
                          {B(1000), kAddress},
                          {B(1100), "number>022-2222222"},
                          {B(1200), kBlockEnd}},
                         1400),
                   kAddress, "", "044-4444444", ForeColor::Black},
        NumberCase{"number_601_before",
                   Build({{B(1), kBlockStart},
                          {B(399), "number>044-4444444"},
                          {B(1000), kAddress},
                          {B(1100), "number>022-2222222"},
                          {B(1200), kBlockEnd}},
                         1400),
                   kAddress, "", "022-2222222", ForeColor::Black},
        // The address at 601 in the block: the search for "number>" starts at 1.
        NumberCase{
            "address_at_601",
            Build({{B(1), kBlockStart}, {B(40), "number>033-3333333"}, {B(601), kAddress}, {B(700), kBlockEnd}}, 900),
            kAddress, "", "033-3333333", ForeColor::Black},
        // At 600 or less the search would start below 1: no number, so
        // "Niets gevonden", also when an earlier search's number was still shown.
        NumberCase{
            "address_at_600",
            Build({{B(1), kBlockStart}, {B(40), "number>033-3333333"}, {B(600), kAddress}, {B(700), kBlockEnd}}, 900),
            kAddress, "", "Niets gevonden", ForeColor::Red},
        NumberCase{
            "address_at_600_keeps_an_earlier_number",
            Build({{B(1), kBlockStart}, {B(40), "number>033-3333333"}, {B(600), kAddress}, {B(700), kBlockEnd}}, 900),
            kAddress, "099-9999999", "Niets gevonden", ForeColor::Red},
        // Only the block is searched: an address behind it is not found.
        NumberCase{
            "address_behind_the_block",
            Build({{B(1), kBlockStart}, {B(700), "number>020-1234567"}, {B(900), kBlockEnd}, {B(1000), kAddress}},
                  1200),
            kAddress, "", "Niets gevonden", ForeColor::Red},
        NumberCase{"empty_address",
                   Build({{B(1), kBlockStart}, {B(700), "number>020-1234567"}, {B(1000), kBlockEnd}}, 1200), "", "",
                   "Niets gevonden", ForeColor::Red},
        // No "number>" from 600 before the address on: no number, rather than
        // the 11 characters at 7 to 17 of the block (its start marker).
        NumberCase{"no_number_mark", Build({{B(1), kBlockStart}, {B(1000), kAddress}, {B(1100), kBlockEnd}}, 1300),
                   kAddress, "", "Niets gevonden", ForeColor::Red},
        NumberCase{
            "number_mark_behind_the_block_is_not_seen",
            Build({{B(1), kBlockStart}, {B(1000), kAddress}, {B(1100), kBlockEnd}, {B(1200), "number>077-7777777"}},
                  1400),
            kAddress, "", "Niets gevonden", ForeColor::Red},
        NumberCase{
            "short_number_takes_what_follows",
            Build({{B(1), kBlockStart}, {B(700), "number>0201234</td>"}, {B(1000), kAddress}, {B(1100), kBlockEnd}},
                  1300),
            kAddress, "", "0201234</td", ForeColor::Black},
        NumberCase{"number_mark_at_the_end_of_the_block",
                   Build({{B(1), kBlockStart}, {B(1000), kAddress}, {B(1100), "number>"}, {B(1107), kBlockEnd}}, 1300),
                   kAddress, "", "Niets gevonden", ForeColor::Red},
        NumberCase{
            "number_cut_short_by_the_end_marker",
            Build({{B(1), kBlockStart}, {B(1000), kAddress}, {B(1100), "number>0201"}, {B(1111), kBlockEnd}}, 1300),
            kAddress, "", "0201", ForeColor::Black},
        // The end marker is searched from the start marker on: one before the
        // block does not end it.
        NumberCase{"end_marker_before_the_block_is_passed_over",
                   Build({{20, kBlockEnd},
                          {B(1), kBlockStart},
                          {B(1000), kAddress},
                          {B(1100), kBlockEnd},
                          {B(1200), "number>077-7777777"}},
                         1400),
                   kAddress, "", "Niets gevonden", ForeColor::Red},
        // With a marker missing the whole page is searched, also before the
        // start marker and behind the end marker.
        NumberCase{"only_the_start_marker",
                   Build({{200, "number>044-4444444"}, {700, kAddress}, {1000, kBlockStart}}, 1200), kAddress, "",
                   "044-4444444", ForeColor::Black},
        NumberCase{"only_the_end_marker", Build({{100, kBlockEnd}, {600, "number>055-5555555"}, {800, kAddress}}, 1000),
                   kAddress, "", "055-5555555", ForeColor::Black},
        NumberCase{"markers_in_the_wrong_order",
                   Build({{100, kBlockEnd}, {200, kBlockStart}, {250, "number>066-6666666"}, {700, kAddress}}, 1000),
                   kAddress, "", "066-6666666", ForeColor::Black},
        NumberCase{"no_markers", Build({{600, "number>055-5555555"}, {800, kAddress}}, 1000), kAddress, "",
                   "055-5555555", ForeColor::Black},
        NumberCase{"no_markers_page_ends_early", Build({{800, kAddress}, {900, "number>0201"}}, 910), kAddress, "",
                   "0201", ForeColor::Black},
        NumberCase{"empty_page", Text(), kAddress, "", "Niets gevonden", ForeColor::Red}),
    CaseName{});

// When the fetch fails, Pagina still holds the callbook's page, and the number is cut from that.
TEST(TELEFOON, FailedFetchCutsTheCallbookPage) {
    Phone fw;
    // Has no block markers, so the whole page is searched: the address at 800 puts the start at
    // 200, and the mark at 600 is the first from there.
    fw.form.Pagina = Build({{600, "number>088-8888888"}, {800, "Dorpsstraat 1"}}, 1000);
    // The nullopt makes this request fail, which is not the same as serving an empty page.
    Serve(fw.inet, {{fw.url(), std::nullopt}});
    TELEFOON(fw.form);
    EXPECT_EQ(fw.inet.opened, std::vector<Text>{fw.url()});
    EXPECT_EQ(fw.w().lblTelefoon2, "088-8888888");
    EXPECT_EQ(fw.w().lblTelefoon2ForeColor, ForeColor::Black);
    EXPECT_TRUE(EndedWithZoekenGereed(fw));
}

// Uses a page laid out by the fixture instead of one padded to exact positions, to show that the
// markers and the distance of 600 work together on such a page.
TEST(TELEFOON, RealisticPage) {
    Phone fw;
    Serve(fw.inet, {{fw.url(), PhonePage("Dorpsstraat 1", "020-1234567")}});
    TELEFOON(fw.form);
    EXPECT_EQ(fw.w().lblTelefoon2, "020-1234567");
    EXPECT_EQ(fw.w().lblTelefoon2ForeColor, ForeColor::Black);
}

}  // namespace
}  // namespace korvex
