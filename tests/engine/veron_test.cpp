// The association callbook: the posted request, reading the answer in
// chunks, the cuts behind the English labels, and the "newcall=" answer.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/chain.hpp"
#include "tests/support/fakes.hpp"
#include "tests/support/fixture_pages.hpp"

namespace korvex {
namespace {

using namespace korvex::testing;

// The page with its first marker overwritten by filler, so that no other
// position moves.
Text Without(Text page, const Text& marker) {
    const auto at = page.find(marker);
    if (at == Text::npos) throw std::logic_error("fixture: marker not in page");
    page.replace(at, marker.size(), Text(marker.size(), kFiller));
    return page;
}

// A search for PA3XYZ waiting for the callbook's answer, with the address
// fields of an earlier search still shown.
struct Callbook : FakeWindow {
    Callbook() : FakeWindow(TestSites()) {
        AsIfSearching(form, "PA3XYZ");
        w().lblNaam2 = "oudN";
        w().lblAdres2 = "oudAd";
        w().lblWoonplaats2 = "oudW";
        w().lblLand2 = "oudL";
        w().lblRegio2 = "oudR";
    }
};

// ---------------------------------------------------------------------------
// The request.

TEST(VERON, PostsTheCallSignWithTheUserAgentHeader) {
    FakeWindow fw(TestSites());
    AsIfSearching(fw.form, "PA3XYZ");
    VERON(fw.form);
    ASSERT_EQ(fw.inet1.executed.size(), 1u);
    EXPECT_EQ(fw.inet1.executed[0].url, kCallbookUrl);
    EXPECT_EQ(fw.inet1.executed[0].operation, "POST");
    EXPECT_EQ(fw.inet1.executed[0].data, "call=PA3XYZ");
    EXPECT_EQ(fw.inet1.executed[0].headers, kUserAgent);
    EXPECT_TRUE(fw.inet1.opened.empty());
    EXPECT_EQ(fw.inet1.chunkReads, 0);  // returns without waiting for the answer
    EXPECT_TRUE(SearchWaiting(fw.w()));
}

TEST(VERON, EncodesTheCallSignAsAFormValue) {
    FakeWindow fw(TestSites());
    AsIfSearching(fw.form, "PA3AB ");
    VERON(fw.form);
    ASSERT_EQ(fw.inet1.executed.size(), 1u);
    EXPECT_EQ(fw.inet1.executed[0].data, "call=PA3AB%20");
    AsIfSearching(fw.form, "P+3&=");
    VERON(fw.form);
    ASSERT_EQ(fw.inet1.executed.size(), 2u);
    EXPECT_EQ(fw.inet1.executed[1].data, "call=P%2B3%26%3D");
}

// A request that cannot be sent brings no answer: the address panel says so
// and the search ends.
TEST(VERON, RefusedRequestEndsTheSearch) {
    FakeWindow fw(TestSites());
    AsIfSearching(fw.form, "PA3XYZ");
    fw.w().lblVoortgang = "Zoeken bij VERON";
    fw.inet1.refuseExecute = transfer_failure::kBusy;
    VERON(fw.form);
    EXPECT_EQ(fw.w().Frame3, "Fout in verbinding");
    EXPECT_EQ(fw.w().lblVoortgang, "Zoeken gereed");
    EXPECT_TRUE(SearchEnded(fw.w()));
    EXPECT_TRUE(fw.inet.opened.empty());
}

// ---------------------------------------------------------------------------
// State reports.

TEST(StateChanged, ErrorShowsTheFailureAndEndsTheSearch) {
    Callbook fw;
    fw.inet1.fail(transfer_failure::kTimedOut, "Timeout");
    EXPECT_EQ(fw.w().Frame3, "Fout in verbinding");
    EXPECT_EQ(fw.w().lblVoortgang, "Zoeken gereed");
    EXPECT_TRUE(SearchEnded(fw.w()));
    EXPECT_EQ(fw.inet1.chunkReads, 0);
    EXPECT_EQ(fw.w().lblNaam2, "oudN");
    EXPECT_TRUE(fw.inet.opened.empty());
}

class OtherState : public ::testing::TestWithParam<int> {};

TEST_P(OtherState, IsIgnored) {
    Callbook fw;
    fw.w().lblVoortgang = "Zoeken bij VERON";
    fw.inet1.StateChanged(GetParam());
    EXPECT_EQ(fw.inet1.chunkReads, 0);
    EXPECT_EQ(fw.w().lblVoortgang, "Zoeken bij VERON");
    EXPECT_EQ(fw.w().lblNaam2, "oudN");
    EXPECT_EQ(fw.w().Frame3, "");
    EXPECT_EQ(fw.w().Text1, "Text1");
    EXPECT_TRUE(SearchWaiting(fw.w()));
}

INSTANTIATE_TEST_SUITE_P(States, OtherState, ::testing::Values(0, 1, 4, 5, 7, 8, 9, 10, 13, -1));

// ---------------------------------------------------------------------------
// Reading the answer.

struct ReadCase {
    std::size_t bodyLength;
    std::vector<int> failingReads;
    std::size_t readLength;  // how much of the body is kept
    int reads;               // how many chunks were asked for
    friend void PrintTo(const ReadCase& c, std::ostream* os) {
        *os << c.bodyLength << " characters, failing reads {";
        for (const int n : c.failingReads) *os << ' ' << n;
        *os << " }";
    }
};

class Reading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(Reading, GathersTheChunksUpToTheFirstEmptyOne) {
    const auto& c = GetParam();
    Text body;
    for (std::size_t i = 0; i < c.bodyLength; ++i) body += static_cast<char>('a' + i % 26);
    Callbook fw;
    fw.inet1.failingReads = c.failingReads;
    fw.inet1.complete(body);
    EXPECT_EQ(fw.w().Text1, body.substr(0, c.readLength));
    EXPECT_EQ(fw.inet1.chunkReads, c.reads);
}

INSTANTIATE_TEST_SUITE_P(Bodies, Reading,
                         ::testing::Values(
                             // An empty body still asks for two chunks.
                             ReadCase{0, {}, 0, 2}, ReadCase{1, {}, 1, 2}, ReadCase{1023, {}, 1023, 2},
                             // Exactly 1024: one chunk and an empty one.
                             ReadCase{1024, {}, 1024, 2}, ReadCase{1025, {}, 1025, 3}, ReadCase{2048, {}, 2048, 3},
                             ReadCase{5000, {}, 5000, 6},
                             // The first read fails: nothing is taken in at the first pass, and the
                             // reads after it bring the whole body.
                             ReadCase{1500, {1}, 1500, 4},
                             // A read that fails after a non-empty chunk ends the loop; what was read
                             // so far is kept.
                             ReadCase{1500, {2}, 1024, 2}, ReadCase{3000, {3}, 2048, 3}, ReadCase{500, {2}, 500, 2},
                             // The first two reads fail: the loop ends with nothing.
                             ReadCase{1500, {1, 2}, 0, 2}));

TEST(StateChanged, RunsTheEventPumpAfterEveryChunk) {
    Callbook fw;
    auto readsSeen = std::make_shared<std::vector<int>>();
    // A task that looks how many chunks were read when it runs, and queues
    // itself again for the next pump.
    auto task = std::make_shared<std::function<void()>>();
    *task = [&fw, readsSeen, task] {
        readsSeen->push_back(fw.inet1.chunkReads);
        if (readsSeen->size() < 10) fw.loop.post(*task);
    };
    fw.loop.post(*task);
    fw.inet1.complete(Text(2500, 'x'));
    // Chunks of 1024, 1024 and 452, then the empty one: a pump after each.
    EXPECT_EQ(*readsSeen, (std::vector<int>{1, 2, 3, 4}));
    *task = nullptr;
}

TEST(StateChanged, EmptyAnswerMeansNoEntry) {
    FakeWindow fw(TestSites());
    AsIfSearching(fw.form, "PA3XYZ");
    fw.w().lblAdres2 = "oudAd";
    fw.w().lblWoonplaats2 = "oudW";
    fw.w().lblLand2 = "oudL";
    fw.w().lblRegio2 = "oudR";
    const auto& progress = Recorded(fw.w().lblVoortgang);
    fw.inet1.complete("");

    EXPECT_EQ(fw.inet1.chunkReads, 2);
    EXPECT_EQ(fw.w().Text1, "");
    EXPECT_EQ(fw.w().lblNaam2, "");
    EXPECT_EQ(fw.w().lblAdres2, "oudAd");
    EXPECT_EQ(fw.w().lblWoonplaats2, "oudW");
    EXPECT_EQ(fw.w().lblLand2, "oudL");
    EXPECT_EQ(fw.w().lblRegio2, "oudR");
    EXPECT_EQ(fw.w().Frame3, "Geen vermelding gevonden");
    // On to the phone directory, which has no name to look up.
    EXPECT_EQ(progress, (std::vector<Text>{"Zoeken bij de Telefoongids", "Zoeken gereed"}));
    EXPECT_TRUE(fw.inet.opened.empty());
    EXPECT_TRUE(SearchEnded(fw.w()));
}

TEST(StateChanged, KeepsTheRawAnswerAndCutsTheDecodedOne) {
    Callbook fw;
    const Text body =
        CallbookPage({"Ren&#233; M&#252;ller", "Stra&#223;e 1", "1234AB &#039;T ZAND", "Nederland", "12"});
    fw.inet1.complete(body);
    EXPECT_EQ(fw.w().Text1, body);
    EXPECT_EQ(fw.w().lblNaam2, "Ren\xE9 M\xFCller");
    EXPECT_EQ(fw.w().lblAdres2, "Stra&#223;e 1");  // 223 is not decoded
    EXPECT_EQ(fw.w().lblWoonplaats2, "1234AB 'T ZAND");
}

// ---------------------------------------------------------------------------
// The cuts.

struct CutCase {
    const char* name;
    Text page;
    Text naam, adres, woonplaats, land, regio;
    Text frame3 = "";
    friend void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }
};

class CallbookCuts : public ::testing::TestWithParam<CutCase> {};

TEST_P(CallbookCuts, FillTheAddressPanel) {
    const auto& c = GetParam();
    Callbook fw;
    fw.inet1.complete(c.page);
    EXPECT_EQ(fw.w().lblNaam2, c.naam);
    EXPECT_EQ(fw.w().lblAdres2, c.adres);
    EXPECT_EQ(fw.w().lblWoonplaats2, c.woonplaats);
    EXPECT_EQ(fw.w().lblLand2, c.land);
    EXPECT_EQ(fw.w().lblRegio2, c.regio);
    EXPECT_EQ(fw.w().Frame3, c.frame3);
    EXPECT_TRUE(SearchEnded(fw.w()));  // through the phone directory
}

const Entry kJan{"Jan de Vries", "Dorpsstraat 1", "1234AB AMSTERDAM", "Nederland", "12"};

INSTANTIATE_TEST_SUITE_P(
    Pages, CallbookCuts,
    ::testing::Values(
        CutCase{"regular", CallbookPage(kJan), "Jan de Vries", "Dorpsstraat 1", "1234AB AMSTERDAM", "Nederland", "12"},
        // "Address" at 100, the first "City" after 113 at 140: the address is
        // the 26 characters 113 to 138.
        CutCase{"worked_case",
                Build({{10, "Call sign"},
                       {30, "Name"},
                       {43, "Piet"},
                       {48, "\t"},
                       {100, "Address"},
                       {113, "abcdefghijklmnopqrstuvwxyz"},
                       {139, "Z"},
                       {140, "City"},
                       {200, "Country"},
                       {300, "QSL-region"},
                       {400, "Validation"}},
                      450),
                "Piet", "abcdefghijklmnopqrstuvwxyz", Text(200 - 153 - 1, kFiller), Text(300 - 213 - 1, kFiller), ".."},
        // Each value ends one character before its ending label (or TAB).
        CutCase{"character_before_the_ending_label_is_dropped",
                Build({{50, "Call sign"},
                       {100, "Name"},
                       {113, "Jan JansenX"},
                       {124, "\t"},
                       {200, "Address"},
                       {213, "Dorpsstraat 1Y"},
                       {227, "City"},
                       {240, "1234AB AMSTERDAMY"},
                       {257, "Country"},
                       {270, "NederlandY"},
                       {280, "QSL-region"},
                       {293, "12Y"},
                       {296, "Validation"}},
                      350),
                "Jan Jansen", "Dorpsstraat 1", "1234AB AMSTERDAM", "Nederland", "12"},
        // No TAB after the name: it ends one character before "Address".
        CutCase{"name_without_tab_ends_before_Address",
                Build({{20, "\t"},
                       {50, "Call sign"},
                       {100, "Name"},
                       {113, "Jan Smit"},
                       {122, "Address"},
                       {135, "Dorpsstraat 1"},
                       {149, "City"},
                       {162, "1234AB AMSTERDAM"},
                       {179, "Country"},
                       {192, "Nederland"},
                       {202, "QSL-region"},
                       {215, "12"},
                       {218, "Validation"}},
                      260),
                "Jan Smit", "Dorpsstraat 1", "1234AB AMSTERDAM", "Nederland", "12"},
        // "Name" is searched from "Call sign"; missing, the name starts at 13.
        CutCase{"no_Name_name_from_13",
                Build({{1, "Call sign"},
                       {13, "Piet"},
                       {18, "\t"},
                       {40, "Address"},
                       {53, "Kerkweg 2"},
                       {63, "City"},
                       {76, "1000AA X"},
                       {85, "Country"},
                       {98, "NL"},
                       {101, "QSL-region"},
                       {114, "07"},
                       {117, "Validation"}},
                      150),
                "Piet", "Kerkweg 2", "1000AA X", "NL", "07"},
        // No "Call sign": the name is not cut; an earlier name stays and no
        // "Geen vermelding gevonden" is shown. The other values are cut.
        CutCase{"no_Call_sign", Without(CallbookPage(kJan), "Call sign"), "oudN", "Dorpsstraat 1", "1234AB AMSTERDAM",
                "Nederland", "12"},
        // No "Address" (and no "Call sign"): the address starts at 13.
        CutCase{"no_Address_address_from_13",
                Build({{13, "Dorpsstraat 1"},
                       {27, "City"},
                       {40, "1234AB AMSTERDAM"},
                       {57, "Country"},
                       {70, "NL"},
                       {73, "QSL-region"},
                       {86, "12"},
                       {89, "Validation"}},
                      120),
                "oudN", "Dorpsstraat 1", "1234AB AMSTERDAM", "NL", "12"},
        CutCase{"hyphens_removed",
                CallbookPage({"Jan-Piet de-Vries", "Dorps-straat 1-3", "1234AB AMSTERDAM", "Neder-land", "1-2"}),
                "JanPiet deVries", "Dorpsstraat 13", "1234AB AMSTERDAM", "Nederland", "12"},
        // An ending label one character behind the value's start: "".
        CutCase{"ending_label_one_behind_the_start_gives_empty", CallbookPage({"Jan", "", "", "", ""}), "Jan", "", "",
                "", ""},
        // An ending label right at the value's start: the length comes out
        // negative and the field keeps its value.
        CutCase{"ending_label_at_the_start_keeps_the_field",
                Build({{50, "Call sign"},
                       {100, "Name"},
                       {113, "Jan"},
                       {117, "\t"},
                       {200, "Address"},
                       {213, "City"},
                       {226, "Country"},
                       {239, "QSL-region"},
                       {252, "Validation"}},
                      300),
                "Jan", "oudAd", "oudW", "oudL", "oudR"},
        // The city: with "S-G" or "S-H" at its characters 8 to 10 an apostrophe
        // goes before every "S-G" (or "S-H") and the hyphens stay; any other
        // city loses every hyphen.
        CutCase{"city_S_G", CallbookPage({"Jan", "A 1", "2511AA S-GRAVENHAGE", "NL", "12"}), "Jan", "A 1",
                "2511AA 'S-GRAVENHAGE", "NL", "12"},
        CutCase{"city_S_G_every_one", CallbookPage({"Jan", "A 1", "2511AA S-GRAVEN-HAGE S-G", "NL", "12"}), "Jan",
                "A 1", "2511AA 'S-GRAVEN-HAGE 'S-G", "NL", "12"},
        CutCase{"city_S_H", CallbookPage({"Jan", "A 1", "5211AB S-HERTOGEN-BOSCH", "NL", "12"}), "Jan", "A 1",
                "5211AB 'S-HERTOGEN-BOSCH", "NL", "12"},
        CutCase{"city_S_G_leaves_S_H", CallbookPage({"Jan", "A 1", "2500AA S-G S-H", "NL", "12"}), "Jan", "A 1",
                "2500AA 'S-G S-H", "NL", "12"},
        CutCase{"city_s_g_lower_case", CallbookPage({"Jan", "A 1", "2511AA s-Gravenhage", "NL", "12"}), "Jan", "A 1",
                "2511AA sGravenhage", "NL", "12"},
        CutCase{"city_S_g_mixed_case", CallbookPage({"Jan", "A 1", "2511AA S-gravenhage", "NL", "12"}), "Jan", "A 1",
                "2511AA Sgravenhage", "NL", "12"},
        CutCase{"city_S_G_not_at_8", CallbookPage({"Jan", "A 1", "2511 AA S-GRAVENHAGE", "NL", "12"}), "Jan", "A 1",
                "2511 AA SGRAVENHAGE", "NL", "12"},
        CutCase{"city_other_hyphens", CallbookPage({"Jan", "A 1", "2400AA ALPHEN-AAN-DEN-RIJN", "NL", "12"}), "Jan",
                "A 1", "2400AA ALPHENAANDENRIJN", "NL", "12"},
        CutCase{"city_shorter_than_8", CallbookPage({"Jan", "A 1", "S-G", "NL", "12"}), "Jan", "A 1", "SG", "NL", "12"},
        // The QSL region: hyphens first, then the first two characters.
        CutCase{"region_hyphens_around", CallbookPage({"Jan", "A 1", "1234AB X", "NL", "-1-2-"}), "Jan", "A 1",
                "1234AB X", "NL", "12"},
        CutCase{"region_one_character", CallbookPage({"Jan", "A 1", "1234AB X", "NL", "7"}), "Jan", "A 1", "1234AB X",
                "NL", "7"},
        CutCase{"region_three_characters", CallbookPage({"Jan", "A 1", "1234AB X", "NL", "123"}), "Jan", "A 1",
                "1234AB X", "NL", "12"},
        CutCase{"region_without_Validation", Without(CallbookPage(kJan), "Validation"), "Jan de Vries", "Dorpsstraat 1",
                "1234AB AMSTERDAM", "Nederland", "oudR"},
        CutCase{"region_Validation_at_the_start",
                Build({{50, "Call sign"},
                       {100, "Name"},
                       {113, "Jan"},
                       {117, "\t"},
                       {130, "Address"},
                       {143, "A 1"},
                       {147, "City"},
                       {160, "1234AB X"},
                       {169, "Country"},
                       {182, "NL"},
                       {185, "QSL-region"},
                       {198, "Validation"}},
                      250),
                "Jan", "A 1", "1234AB X", "NL", "oudR"},
        // "newcall=" in other letter case is an address like any other.
        CutCase{"NEWCALL_in_capitals_is_an_address", CallbookPage({"Jan", "NEWCALL=PA3NEW", "1234AB X", "NL", "12"}),
                "Jan", "NEWCALL=PA3NEW", "1234AB X", "NL", "12"},
        CutCase{"Newcall_is_an_address", CallbookPage({"Jan", "Newcall=PA3NEW", "1234AB X", "NL", "12"}), "Jan",
                "Newcall=PA3NEW", "1234AB X", "NL", "12"}),
    CaseName{});

TEST(StateChanged, EmptyNameShowsNoEntry) {
    Callbook fw;
    fw.w().lblNaam2 = "";
    fw.inet1.complete(CallbookPage({"", "Dorpsstraat 1", "1234AB X", "NL", "12"}));
    EXPECT_EQ(fw.w().lblNaam2, "");
    EXPECT_EQ(fw.w().Frame3, "Geen vermelding gevonden");
    EXPECT_EQ(fw.w().lblAdres2, "Dorpsstraat 1");
}

TEST(StateChanged, HandsOnToThePhoneDirectory) {
    Callbook fw;
    const auto& progress = Recorded(fw.w().lblVoortgang);
    fw.inet1.complete(CallbookPage(kJan));
    EXPECT_EQ(progress, (std::vector<Text>{"Zoeken bij de Telefoongids", "Zoeken gereed"}));
    EXPECT_EQ(fw.inet.opened, std::vector<Text>{PhoneUrl("Jan%20de%20Vries", "AMSTERDAM", "D")});
}

// ---------------------------------------------------------------------------
// A replacing call sign.

TEST(StateChanged, NewcallClearsEndsAndFillsTheSearchBox) {
    // Four characters: the box gets five, which starts no search.
    Callbook fw;
    fw.w().lblVoornaam2 = "Jan";
    fw.w().Frame1 = "Fout in verbinding";
    const Text body = CallbookPage({"Jan de Vries", "newcall=PA3N", "1234AB AMSTERDAM", "Nederland", "12"});
    fw.inet1.complete(body);
    auto& w = fw.w();

    EXPECT_EQ(w.txtZoekRoepnaam, "PA3N ");
    EXPECT_EQ(fw.form.HuidigeRoepnaam, "PA3XYZ");
    EXPECT_EQ(w.lblRoepnaam2, "PA3XYZ");
    // Cleared, and city, country and region not cut after that.
    for (const Field<Text>* field : {&w.lblVoornaam2, &w.lblNaam2, &w.lblAdres2, &w.lblWoonplaats2, &w.lblLand2,
                                     &w.lblRegio2, &w.Frame1, &w.Frame3}) {
        EXPECT_EQ(field->get(), "");
    }
    EXPECT_EQ(w.Text1, body);
    EXPECT_EQ(w.lblVoortgang, "Zoeken gereed");
    EXPECT_EQ(fw.form.Pagina, "");
    EXPECT_TRUE(SearchEnded(w));
    // The phone directory is not asked, and no new search runs.
    EXPECT_TRUE(fw.inet.opened.empty());
    EXPECT_TRUE(fw.inet1.opened.empty());
    EXPECT_TRUE(fw.inet1.executed.empty());
}

struct NewcallCase {
    const char* name;
    Text address;
    Text box;              // the search box after the answer, "" when a new search emptied it
    Text huidigeRoepnaam;  // the call sign searched next ("PA3XYZ": none)
    Text encoded;
    friend void PrintTo(const NewcallCase& c, std::ostream* os) { *os << c.name; }
};

class Newcall : public ::testing::TestWithParam<NewcallCase> {};

TEST_P(Newcall, TakesAtMostSixCharactersAndTheBlankBehind) {
    const auto& c = GetParam();
    Callbook fw;
    fw.inet1.complete(CallbookPage({"Jan", c.address, "1234AB X", "NL", "12"}));
    EXPECT_EQ(fw.w().txtZoekRoepnaam, c.box);
    EXPECT_EQ(fw.form.HuidigeRoepnaam, c.huidigeRoepnaam);
    if (c.huidigeRoepnaam != "PA3XYZ") {
        ASSERT_GE(fw.inet1.opened.size(), 1u);
        EXPECT_EQ(fw.inet1.opened[0], RegistryUrl(c.encoded));
        EXPECT_TRUE(SearchWaiting(fw.w()));
    } else {
        EXPECT_TRUE(fw.inet1.opened.empty());
        EXPECT_TRUE(fw.inet.opened.empty());
        EXPECT_TRUE(SearchEnded(fw.w()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Newcall,
    ::testing::Values(NewcallCase{"six", "newcall=PA3NEW", "", "PA3NEW", "PA3NEW"},
                      NewcallCase{"more_than_six", "newcall=PA3NEWER", "", "PA3NEW", "PA3NEW"},
                      NewcallCase{"five_with_the_blank", "newcall=PA3NE", "", "PA3NE ", "PA3NE%20"},
                      NewcallCase{"hyphens_removed_first", "newcall=PA-3N-EW", "", "PA3NEW", "PA3NEW"},
                      NewcallCase{"four", "newcall=PA3N", "PA3N ", "PA3XYZ", ""},
                      NewcallCase{"nothing_behind", "newcall=", " ", "PA3XYZ", ""}),
    CaseName{});

}  // namespace
}  // namespace korvex
