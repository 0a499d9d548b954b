// The amateur database lookup: the chain of finds that cuts the personal
// fields, the three readings of the remarks, and the alias directory.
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

const Text kSilentKey1 = "Zoekactie verder gestaakt, betreft Silent Key";
const Text kSilentKey2 = "Als deze gegevens niet juist zijn,";
const Text kSilentKey3 = "neem dan kontakt op met KADOLT";

// A search for PA3XYZ that has reached the amateur database, with the
// personal fields of an earlier search still shown.
struct Database : FakeWindow {
    Database() : FakeWindow(TestSites()) {
        AsIfSearching(form, "PA3XYZ");
        w().lblVoornaam2 = "oudV";
        w().lblEmail2 = "oudE";
        w().lblHomepage2 = "oudH";
        w().lblAX252 = "oudA";
    }
    void serve(std::optional<Text> page) { Serve(inet1, {{DatabaseUrl("PA3XYZ"), std::move(page)}}); }
};

// ---------------------------------------------------------------------------
// The chain of finds.

struct CutCase {
    const char* name;
    std::vector<Placed> page;
    int length;
    Text voornaam, email, homepage, ax25;
    friend void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }
};

class DatabaseCuts : public ::testing::TestWithParam<CutCase> {};

TEST_P(DatabaseCuts, FillThePersonalPanel) {
    const auto& c = GetParam();
    Database fw;
    fw.serve(Build(c.page, c.length));
    KADOLT(fw.form);

    EXPECT_EQ(fw.w().lblVoornaam2, c.voornaam);
    EXPECT_EQ(fw.w().lblEmail2, c.email);
    EXPECT_EQ(fw.w().lblHomepage2, c.homepage);
    EXPECT_EQ(fw.w().lblAX252, c.ax25);
    // An ordinary record: on to the association callbook.
    EXPECT_EQ(fw.w().lblNaam2, "");
    ASSERT_EQ(fw.inet1.executed.size(), 1u);
    EXPECT_EQ(fw.inet1.executed[0].data, "call=PA3XYZ");
    EXPECT_EQ(fw.form.HuidigeRoepnaam, "PA3XYZ");
}

// The five labels with their values, each value ended by the "</font>"
// right behind it.
std::vector<Placed> Labels(int call, int naam, const Text& v, int email, const Text& e, int web, const Text& h,
                           int packet, const Text& a, int opm, const Text& o) {
    std::vector<Placed> p{{call, "PA3XYZ"}};
    for (const auto& [label, at, distance, value] : {std::tuple<Text, int, int, Text>{"Naam:", naam, 53, v},
                                                     {"e-mail:", email, 55, e},
                                                     {"website:", web, 56, h},
                                                     {"packet radio:", packet, 61, a},
                                                     {"opmerkingen:", opm, 60, o}}) {
        p.push_back({at, label});
        if (!value.empty()) p.push_back({at + distance, value});
        p.push_back({at + distance + static_cast<int>(value.size()), "</font>"});
    }
    return p;
}

std::vector<Placed> Plus(std::vector<Placed> pieces, std::vector<Placed> more) {
    pieces.insert(pieces.end(), more.begin(), more.end());
    return pieces;
}

INSTANTIATE_TEST_SUITE_P(
    Pages, DatabaseCuts,
    ::testing::Values(
        // The call sign at 900, "Naam:" at 1000, the first "</font>" after 1053
        // at 1060: the first name is the seven characters 1053 to 1059, and
        // "e-mail:" is searched from 1060.
        CutCase{
            "worked_case",
            Labels(900, 1000, "Jan-Wim", 1100, "jan@ex-ample.nl", 1200, "www.jan-wim.nl", 1300, "PI8ABC-1", 1400, ""),
            1500, "JanWim", "jan@ex-ample.nl", "www.jan-wim.nl", "PI8ABC1"},
        // A label before the call sign, or before the "</font>" that ended the
        // value before, is not the one searched for.
        CutCase{"labels_searched_from_the_record_on",
                Plus(Labels(900, 1000, "Jan", 1100, "jan@example.nl", 1200, "", 1300, "", 1400, ""),
                     {{100, "Naam:"}, {153, "Decoy"}, {158, "</font>"}, {920, "e-mail:"}, {975, "decoy@x"}}),
                1500, "Jan", "jan@example.nl", "", ""},
        // "Naam:" only before the call sign: the first name starts at 53 and
        // runs to the first "</font>" after it; "e-mail:" is searched from there.
        CutCase{"no_Naam_after_the_call_sign",
                {{20, "Naam:"},
                 {53, "Kees-Jan"},
                 {61, "</font>"},
                 {200, "PA3XYZ"},
                 {300, "e-mail:"},
                 {355, "k@x.nl"},
                 {361, "</font>"},
                 {400, "website:"},
                 {456, "</font>"},
                 {500, "packet radio:"},
                 {561, "</font>"},
                 {600, "opmerkingen:"},
                 {660, "</font>"}},
                700,
                "KeesJan",
                "k@x.nl",
                "",
                ""},
        // "website:" missing: the homepage starts at the fixed position 56 and
        // runs to the first "</font>" after it, the first name's; the
        // packet-radio label is then searched from that "</font>".
        CutCase{"no_website_homepage_from_56",
                {{40, "PA3XYZ"},
                 {50, "Naam:"},
                 {103, "Piet"},
                 {107, "</font>"},
                 {120, "e-mail:"},
                 {175, "p@x.nl"},
                 {181, "</font>"},
                 {300, "packet radio:"},
                 {361, "PI1AAA"},
                 {367, "</font>"},
                 {400, "opmerkingen:"},
                 {460, "</font>"}},
                500,
                "Piet",
                "p@x.nl",
                Text(47, kFiller) + "Piet",
                "PI1AAA"},
        // "</font>" right at a value's start: the value is "".
        CutCase{"font_at_the_start_gives_empty",
                Labels(100, 200, "", 300, "jan@example.nl", 400, "", 500, "PI8ABC", 600, ""), 700, "", "jan@example.nl",
                "", "PI8ABC"},
        CutCase{"single_hyphen_gives_empty", Labels(100, 200, "-", 300, "jan@example.nl", 400, "-", 500, "-", 600, ""),
                700, "", "jan@example.nl", "", ""},
        // An e-mail address or homepage keeps its hyphens (it is opened as
        // shown); one of nothing but hyphens is no address.
        CutCase{"addresses_keep_their_hyphens",
                Labels(100, 200, "Jan-Wim", 300, "jan@ham-radio.nl", 400, "www.ham-radio.nl/~jan-wim", 500, "PI8ABC-1",
                       600, ""),
                700, "JanWim", "jan@ham-radio.nl", "www.ham-radio.nl/~jan-wim", "PI8ABC1"},
        CutCase{"hyphens_only_address_is_empty", Labels(100, 200, "Jan", 300, "--", 400, "---", 500, "", 600, ""), 700,
                "Jan", "", "", ""},
        // No "</font>" after the first name: its length comes out negative and
        // every later link of the chain fails; all four fields stay as they were.
        CutCase{"no_font_after_the_first_name",
                {{100, "PA3XYZ"}, {200, "Naam:"}, {253, "Jan"}, {300, "e-mail:"}, {355, "jan@example.nl"}},
                500,
                "oudV",
                "oudE",
                "oudH",
                "oudA"},
        // The e-mail's "</font>" missing: the first name is cut, the rest stays.
        CutCase{"broken_link_at_the_e_mail",
                {{100, "PA3XYZ"},
                 {200, "Naam:"},
                 {253, "Jan"},
                 {256, "</font>"},
                 {300, "e-mail:"},
                 {355, "jan@example.nl"},
                 {400, "website:"},
                 {500, "packet radio:"},
                 {600, "opmerkingen:"}},
                700,
                "Jan",
                "oudE",
                "oudH",
                "oudA"},
        // The call sign is not in the page (exact letter case): nothing is cut.
        CutCase{"call_sign_absent",
                {{100, "PA9ZZZ"}, {200, "Naam:"}, {253, "Jan"}, {256, "</font>"}},
                400,
                "oudV",
                "oudE",
                "oudH",
                "oudA"},
        CutCase{"call_sign_in_lower_case_only",
                {{100, "pa3xyz"}, {200, "Naam:"}, {253, "Jan"}, {256, "</font>"}},
                400,
                "oudV",
                "oudE",
                "oudH",
                "oudA"}),
    CaseName{});

TEST(KADOLT, BrokenChainLeavesTheRemarksEmpty) {
    // The remarks say "silent key", but the chain broke before them: an
    // ordinary record.
    Database fw;
    fw.serve(Build({{100, "PA3XYZ"},
                    {200, "Naam:"},
                    {253, "Jan"},
                    {256, "</font>"},
                    {300, "e-mail:"},
                    {355, "jan@example.nl"},
                    {600, "opmerkingen:"},
                    {660, "silent key"}},
                   800));
    KADOLT(fw.form);
    EXPECT_EQ(fw.w().lblNaam2, "");
    EXPECT_EQ(fw.inet1.executed.size(), 1u);
}

TEST(KADOLT, EmptyPageKeepsTheFieldsAndAsksTheAliasDirectory) {
    FakeWindow fw(TestSites());
    AsIfSearching(fw.form, "PA3XYZ");
    fw.w().lblVoornaam2 = "oudV";
    fw.w().lblAX252 = "oudA";
    KADOLT(fw.form);
    EXPECT_EQ(fw.w().lblVoornaam2, "oudV");
    EXPECT_EQ(fw.w().lblAX252, "oudA");
    EXPECT_EQ(fw.inet.opened, std::vector<Text>{AliasUrl("PA3XYZ")});
    EXPECT_EQ(fw.w().Frame2, "");  // the first name is not empty
    EXPECT_EQ(fw.inet1.executed.size(), 1u);
}

// ---------------------------------------------------------------------------
// No usable page.

TEST(KADOLT, StyleTypeFirstNameMeansNoUsablePage) {
    Database fw;
    // Remarks of a Silent Key and an empty e-mail: neither is looked at.
    fw.serve(DatabasePage("PA3XYZ", {"<style type=\"text/css\">", "", "www.x.nl", "PI8ABC", "silent key"}));
    const auto journal = Watch(fw);
    KADOLT(fw.form);

    EXPECT_EQ(fw.w().lblVoornaam2, "");
    EXPECT_EQ(fw.w().lblEmail2, "");
    EXPECT_EQ(fw.w().lblHomepage2, "");
    EXPECT_EQ(fw.w().lblAX252, "");
    EXPECT_EQ(fw.w().Frame2, "Geen reactie van server");
    EXPECT_EQ(fw.w().lblNaam2, "");
    EXPECT_TRUE(fw.inet.opened.empty());
    ASSERT_EQ(fw.inet1.executed.size(), 1u);
    EXPECT_EQ(journal->entries, (std::vector<Text>{"progress \"Zoeken bij KADOLT\"", "Inet1 " + DatabaseUrl("PA3XYZ"),
                                                   "Frame2 \"Geen reactie van server\""}));
    EXPECT_EQ(fw.w().lblVoortgang, "Zoeken bij KADOLT");
    EXPECT_TRUE(SearchWaiting(fw.w()));
}

TEST(KADOLT, StyleTypeIsComparedExactly) {
    for (const Text& voornaam : {Text("<style typ"), Text("<STYLE TYPE=x"), Text(" <style type")}) {
        Database fw;
        fw.serve(DatabasePage("PA3XYZ", {voornaam, "a@b.nl", "", "", ""}));
        KADOLT(fw.form);
        EXPECT_EQ(fw.w().lblVoornaam2, voornaam);
        EXPECT_EQ(fw.w().Frame2, "");
        EXPECT_EQ(fw.w().lblVoortgang, "Zoeken bij VERON");
    }
}

TEST(KADOLT, StyleTypeLeftFromBeforeCountsWhenTheFirstNameCannotBeCut) {
    Database fw;
    fw.w().lblVoornaam2 = "<style type=\"x\">";
    fw.serve(Text());  // no call sign: the cut fails, the former value is tested
    KADOLT(fw.form);
    EXPECT_EQ(fw.w().lblVoornaam2, "");
    EXPECT_EQ(fw.w().lblEmail2, "");
    EXPECT_EQ(fw.w().Frame2, "Geen reactie van server");
    EXPECT_TRUE(fw.inet.opened.empty());
}

// ---------------------------------------------------------------------------
// The remarks.

enum class Reading { Changed, SilentKey, Ordinary };

struct RemarksCase {
    const char* name;
    Text remarks;
    Reading reading;
    Text newCall;     // Changed: the call sign searched next
    Text encodedNew;  // ... as it is asked of the registry
    friend void PrintTo(const RemarksCase& c, std::ostream* os) { *os << c.name; }
};

class Remarks : public ::testing::TestWithParam<RemarksCase> {};

TEST_P(Remarks, AreReadAsChangeSilentKeyOrOrdinary) {
    const auto& c = GetParam();
    Database fw;
    Serve(fw.inet1, {{DatabaseUrl("PA3XYZ"), DatabasePage("PA3XYZ", {"Jan", "", "www.jan.nl", "PI8ABC", c.remarks})},
                     {RegistryUrl(c.encodedNew), NotRegisteredPage()}});
    KADOLT(fw.form);
    auto& w = fw.w();

    // The fields cut from this record stay shown in every case.
    EXPECT_EQ(w.lblVoornaam2, "Jan");
    EXPECT_EQ(w.lblHomepage2, "www.jan.nl");
    EXPECT_EQ(w.lblAX252, "PI8ABC");
    switch (c.reading) {
        case Reading::Changed:
            EXPECT_EQ(fw.form.HuidigeRoepnaam, c.newCall);
            ASSERT_EQ(fw.inet1.opened.size(), 2u);
            EXPECT_EQ(fw.inet1.opened[1], RegistryUrl(c.encodedNew));
            // The registry does not know the new call sign: the search ends
            // there, with the old record's fields still shown.
            EXPECT_EQ(w.Frame1, "Roepnaam komt niet voor bij EZ/AT.");
            EXPECT_TRUE(fw.inet.opened.empty());
            EXPECT_TRUE(fw.inet1.executed.empty());
            EXPECT_TRUE(SearchEnded(w));
            break;
        case Reading::SilentKey:
            EXPECT_EQ(w.lblNaam2, kSilentKey1);
            EXPECT_EQ(w.lblAdres2, kSilentKey2);
            EXPECT_EQ(w.lblWoonplaats2, kSilentKey3);
            EXPECT_EQ(w.lblEmail2, "");  // not asked of the alias directory
            EXPECT_TRUE(fw.inet.opened.empty());
            EXPECT_TRUE(fw.inet1.executed.empty());
            EXPECT_EQ(fw.inet1.opened.size(), 1u);
            EXPECT_EQ(w.lblVoortgang, "Zoeken gereed");
            EXPECT_TRUE(SearchEnded(w));
            break;
        case Reading::Ordinary:
            EXPECT_EQ(fw.form.HuidigeRoepnaam, "PA3XYZ");
            EXPECT_EQ(fw.inet1.opened.size(), 1u);
            EXPECT_EQ(w.lblNaam2, "");
            EXPECT_EQ(fw.inet.opened, std::vector<Text>{AliasUrl("PA3XYZ")});
            ASSERT_EQ(fw.inet1.executed.size(), 1u);
            EXPECT_EQ(fw.inet1.executed[0].data, "call=PA3XYZ");
            EXPECT_TRUE(SearchWaiting(w));
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Remarks,
    ::testing::Values(
        RemarksCase{"changed_six_characters", "call gewijzigd in PA3NEW", Reading::Changed, "PA3NEW", "PA3NEW"},
        RemarksCase{"changed_only_six_are_taken", "call gewijzigd in PA3NEWER", Reading::Changed, "PA3NEW", "PA3NEW"},
        RemarksCase{"changed_fewer_characters", "call gewijzigd in PE1A", Reading::Changed, "PE1A", "PE1A"},
        RemarksCase{"changed_blank_inside", "call gewijzigd in PE1 A", Reading::Changed, "PE1 A", "PE1%20A"},
        RemarksCase{"changed_nothing_behind", "call gewijzigd in ", Reading::Changed, "", ""},
        RemarksCase{"changed_hyphens_removed_first", "call gewijzigd in PA-3-NEW", Reading::Changed, "PA3NEW",
                    "PA3NEW"},
        RemarksCase{"changed_capital_C_is_ordinary", "Call gewijzigd in PA3NEW", Reading::Ordinary, "", "-"},
        RemarksCase{"changed_without_the_blank_is_ordinary", "call gewijzigd inPA3NEW", Reading::Ordinary, "", "-"},
        RemarksCase{"changed_not_at_the_start_is_ordinary", " call gewijzigd in PA3NEW", Reading::Ordinary, "", "-"},
        // What is not made of letters, digits and blanks is no call sign to follow.
        RemarksCase{"changed_to_markup_is_ordinary", "call gewijzigd in <hr><s", Reading::Ordinary, "", "-"},
        RemarksCase{"changed_to_a_path_is_ordinary", "call gewijzigd in ../../", Reading::Ordinary, "", "-"},
        RemarksCase{"changed_with_a_control_character_is_ordinary", "call gewijzigd in PA3\x1B[K", Reading::Ordinary,
                    "", "-"},
        RemarksCase{"changed_with_an_accented_letter_is_ordinary", "call gewijzigd in PA3N\xC9W", Reading::Ordinary, "",
                    "-"},
        RemarksCase{"changed_lower_case_is_followed", "call gewijzigd in pa3new", Reading::Changed, "pa3new", "pa3new"},
        RemarksCase{"silent_key", "silent key", Reading::SilentKey, "", "-"},
        RemarksCase{"SILENT_KEY", "SILENT KEY", Reading::SilentKey, "", "-"},
        RemarksCase{"Silent_Key", "Silent Key", Reading::SilentKey, "", "-"},
        RemarksCase{"sIlEnT_kEy", "sIlEnT kEy", Reading::SilentKey, "", "-"},
        // The hyphens go before the remarks are read.
        RemarksCase{"silent_k_ey_with_hyphen", "silent k-ey", Reading::SilentKey, "", "-"},
        RemarksCase{"silent_key_with_more_words", "silent key sinds 2004", Reading::Ordinary, "", "-"},
        RemarksCase{"silent_keys", "silent keys", Reading::Ordinary, "", "-"},
        RemarksCase{"silent_key_leading_blank", " silent key", Reading::Ordinary, "", "-"},
        RemarksCase{"silent_key_hyphenated", "silent-key", Reading::Ordinary, "", "-"},
        RemarksCase{"empty_remarks", "", Reading::Ordinary, "", "-"}),
    CaseName{});

// ---------------------------------------------------------------------------
// The alias directory.

struct AliasCase {
    const char* name;
    std::optional<Text> page;  // nullopt: the fetch fails
    Text email;
    friend void PrintTo(const AliasCase& c, std::ostream* os) { *os << c.name; }
};

class Alias : public ::testing::TestWithParam<AliasCase> {};

TEST_P(Alias, GivesTheEMailAddressWhenTheRecordHasNone) {
    const auto& c = GetParam();
    Database fw;
    fw.serve(DatabasePage("PA3XYZ", {"Jan", "", "", "", ""}));
    Serve(fw.inet, {{AliasUrl("PA3XYZ"), c.page}});
    const auto journal = Watch(fw);
    KADOLT(fw.form);

    EXPECT_EQ(fw.w().lblEmail2, c.email);
    EXPECT_EQ(journal->entries, (std::vector<Text>{"progress \"Zoeken bij KADOLT\"", "Inet1 " + DatabaseUrl("PA3XYZ"),
                                                   "progress \"Zoeken bij SATALIAS\"", "Inet " + AliasUrl("PA3XYZ"),
                                                   "progress \"Zoeken bij VERON\""}));
    EXPECT_EQ(fw.inet1.opened.size(), 1u);
    EXPECT_EQ(fw.inet1.executed.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, Alias,
    ::testing::Values(
        AliasCase{"address_lower_cased", AliasPage("PA3XYZ@AMSAT.Org"), "pa3xyz@amsat.org"},
        AliasCase{"accented_letters_lower_cased", AliasPage("PA3XYZ@\xC9\x43OLE.FR"), "pa3xyz@\xE9\x63ole.fr"},
        AliasCase{"hyphens_kept", AliasPage("PA3XYZ@ham-radio.nl"), "pa3xyz@ham-radio.nl"},
        AliasCase{"sorry_no", Page().at(50, "Sorry, no.").length(100).str(), ""},
        AliasCase{"sorry_no_wins_over_an_address",
                  Page().at(1, AliasPage("PA3XYZ@amsat.org")).at(300, "Sorry, no.").length(400).str(), ""},
        AliasCase{"call_sign_only_in_lower_case", AliasPage("pa3xyz@amsat.org"), ""},
        AliasCase{"no_end_mark", Page().at(50, "PA3XYZ@amsat.org").length(100).str(), ""},
        AliasCase{"end_mark_only_before_the_call_sign",
                  Page().at(10, "\">").at(50, "PA3XYZ@amsat.org").length(100).str(), ""},
        AliasCase{"empty_page", Text(), ""},
        // The database's page is read instead; it holds no end mark.
        AliasCase{"fetch_fails", std::nullopt, ""}),
    CaseName{});

TEST(KADOLT, FailedAliasFetchReadsTheDatabasePageAsTheAliasPage) {
    Database fw;
    fw.serve(Build(Plus(Labels(100, 200, "Jan", 300, "", 400, "", 500, "", 600, ""), {{106, "@Example.NL\">"}}), 700));
    Serve(fw.inet, {{AliasUrl("PA3XYZ"), std::nullopt}});
    KADOLT(fw.form);
    EXPECT_EQ(fw.w().lblEmail2, "pa3xyz@example.nl");
}

TEST(KADOLT, EMailInTheRecordSkipsTheAliasDirectory) {
    Database fw;
    fw.serve(DatabasePage("PA3XYZ", {"", "jan@example.nl", "", "", ""}));
    const auto journal = Watch(fw);
    KADOLT(fw.form);
    EXPECT_TRUE(fw.inet.opened.empty());
    EXPECT_EQ(journal->entries, (std::vector<Text>{"progress \"Zoeken bij KADOLT\"", "Inet1 " + DatabaseUrl("PA3XYZ"),
                                                   "progress \"Zoeken bij VERON\""}));
    EXPECT_EQ(fw.w().Frame2, "");
}

struct NothingFoundCase {
    const char* name;
    Record record;
    std::optional<Text> alias;
    Text frame2;
    friend void PrintTo(const NothingFoundCase& c, std::ostream* os) { *os << c.name; }
};

class NothingFound : public ::testing::TestWithParam<NothingFoundCase> {};

TEST_P(NothingFound, WhenNameEMailAndHomepageAreEmpty) {
    const auto& c = GetParam();
    Database fw;
    fw.serve(DatabasePage("PA3XYZ", c.record));
    Serve(fw.inet, {{AliasUrl("PA3XYZ"), c.alias}});
    KADOLT(fw.form);
    EXPECT_EQ(fw.w().Frame2, c.frame2);
    EXPECT_EQ(fw.w().lblVoortgang, "Zoeken bij VERON");
}

INSTANTIATE_TEST_SUITE_P(
    Records, NothingFound,
    ::testing::Values(
        NothingFoundCase{"all_empty", {"", "", "", "", ""}, Text(), "Geen gegevens gevonden"},
        NothingFoundCase{"packet_radio_does_not_count", {"", "", "", "PI8ABC", ""}, Text(), "Geen gegevens gevonden"},
        NothingFoundCase{"alias_says_sorry", {"", "", "", "", ""}, Text("Sorry, no."), "Geen gegevens gevonden"},
        NothingFoundCase{"first_name", {"Jan", "", "", "", ""}, Text(), ""},
        NothingFoundCase{"homepage", {"", "", "www.x.nl", "", ""}, Text(), ""},
        NothingFoundCase{"e_mail_from_the_alias_directory", {"", "", "", "", ""}, AliasPage("PA3XYZ@amsat.org"), ""}),
    CaseName{});

// ---------------------------------------------------------------------------
// Requests and failed fetches.

TEST(KADOLT, RequestsEncodeTheCallSign) {
    FakeWindow fw(TestSites());
    AsIfSearching(fw.form, "PA3AB ");
    KADOLT(fw.form);
    EXPECT_EQ(fw.inet1.opened, std::vector<Text>{DatabaseUrl("PA3AB%20")});
    EXPECT_EQ(fw.inet.opened, std::vector<Text>{AliasUrl("PA3AB%20")});
    EXPECT_EQ(fw.form.ZoekURL, AliasUrl("PA3AB%20"));
}

TEST(KADOLT, ZoekURLHoldsTheDatabaseAddressUpToTheCallSign) {
    Database fw;
    fw.serve(DatabasePage("PA3XYZ", {"Jan", "jan@example.nl", "", "", ""}));
    KADOLT(fw.form);
    EXPECT_EQ(fw.form.ZoekURL, DatabaseUrl(""));
    EXPECT_EQ(fw.form.Pagina, DatabasePage("PA3XYZ", {"Jan", "jan@example.nl", "", "", ""}));
}

TEST(KADOLT, FailedDatabaseFetchCutsThePageBefore) {
    // The registry's page, left in Pagina, holds the call sign and the labels.
    Database fw;
    const Text registry = DatabasePage("PA3XYZ", {"Uit-Register", "r@example.nl", "", "", ""});
    fw.form.Pagina = registry;
    fw.serve(std::nullopt);
    KADOLT(fw.form);
    EXPECT_EQ(fw.w().lblVoornaam2, "UitRegister");
    EXPECT_EQ(fw.w().lblEmail2, "r@example.nl");
    EXPECT_EQ(fw.form.Pagina, registry);
}

TEST(KADOLT, FailedDatabaseFetchWithoutTheCallSignKeepsTheFields) {
    Database fw;
    fw.form.Pagina = RegistryPage("A", "01-02-90", "31-12-25");
    fw.serve(std::nullopt);
    KADOLT(fw.form);
    EXPECT_EQ(fw.w().lblVoornaam2, "oudV");
    EXPECT_EQ(fw.w().lblEmail2, "oudE");
    EXPECT_EQ(fw.w().lblHomepage2, "oudH");
    EXPECT_EQ(fw.w().lblAX252, "oudA");
}

}  // namespace
}  // namespace korvex
