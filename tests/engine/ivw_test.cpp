// The licence registry lookup: which way IVW goes on, and the three licence
// values cut at fixed distances behind their markers.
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

const Text kNotRegistered = "Roepnaam komt niet voor bij EZ/AT.";

// A window whose licence fields hold an earlier search's values, as after a
// call sign pasted into the box (no key press clears them).
struct Registry : FakeWindow {
    Registry() : FakeWindow(TestSites()) {
        w().lblMachtiging2 = "oud";
        w().lblBeginMachtiging2 = "oud";
        w().lblEindeMachtiging2 = "oud";
    }
    void serve(std::optional<Text> page) { Serve(inet1, {{RegistryUrl("PA3XYZ"), std::move(page)}}); }
};

// ---------------------------------------------------------------------------
// The licence values.

struct LicenceCase {
    const char* name;
    std::vector<Placed> page;
    int length;  // the page is padded to this many characters
    Text klasse, begin, einde;
    friend void PrintTo(const LicenceCase& c, std::ostream* os) { *os << c.name; }
};

class LicenceCuts : public ::testing::TestWithParam<LicenceCase> {};

TEST_P(LicenceCuts, ShowsTheValuesAtTheirDistances) {
    const auto& c = GetParam();
    Page page;
    for (const auto& piece : c.page) page.at(piece.position, piece.text);
    page.length(c.length);

    Registry fw;
    fw.serve(page.str());
    StartSearch(fw, "PA3XYZ");

    EXPECT_EQ(fw.w().lblMachtiging2, c.klasse);
    EXPECT_EQ(fw.w().lblBeginMachtiging2, c.begin);
    EXPECT_EQ(fw.w().lblEindeMachtiging2, c.einde);
    EXPECT_EQ(fw.w().lblRoepnaam2, "PA3XYZ");
    EXPECT_EQ(fw.w().Frame1, "");
    // The search goes on with the amateur database.
    ASSERT_EQ(fw.inet1.opened.size(), 2u);
    EXPECT_EQ(fw.inet1.opened[1], DatabaseUrl("PA3XYZ"));
}

// The markers with their values at the distances 119, 115 and 111.
std::vector<Placed> Markers(const Text& klasse, const Text& begin, const Text& einde) {
    return {{1000, "Vergunning"}, {1119, klasse},        {1200, "Datum verlening"},
            {1315, begin},        {1400, "Datum einde"}, {1511, einde}};
}

INSTANTIATE_TEST_SUITE_P(
    Pages, LicenceCuts,
    ::testing::Values(
        // "Vergunning" at 1000: the class is the character at 1119.
        LicenceCase{"worked_case", Markers("A", "01-02-90", "31-12-25"), 1600, "A", "01-02-90", "31-12-25"},
        LicenceCase{"class_small_d_is_blank", Markers("d", "01-02-90", "31-12-25"), 1600, "", "01-02-90", "31-12-25"},
        LicenceCase{"class_capital_D_is_shown", Markers("D", "01-02-90", "31-12-25"), 1600, "D", "01-02-90",
                    "31-12-25"},
        LicenceCase{"class_is_one_character", Markers("FN", "01-02-90", "31-12-25"), 1600, "F", "01-02-90", "31-12-25"},
        LicenceCase{"begin_td_tag_is_blank", Markers("A", "</td><td", "31-12-25"), 1600, "A", "", "31-12-25"},
        LicenceCase{"begin_TD_in_capitals_is_shown", Markers("A", "</TD><TD", "31-12-25"), 1600, "A", "</TD><TD",
                    "31-12-25"},
        LicenceCase{"begin_is_eight_characters", Markers("A", "01-02-1990", "31-12-25"), 1600, "A", "01-02-19",
                    "31-12-25"},
        LicenceCase{"end_digit_first_is_shown_whole", Markers("A", "01-02-90", "3<x -ab/"), 1600, "A", "01-02-90",
                    "3<x -ab/"},
        LicenceCase{"end_is_eight_characters", Markers("A", "01-02-90", "20251231XYZ"), 1600, "A", "01-02-90",
                    "20251231"},
        LicenceCase{"end_letter_first_is_blank", Markers("A", "01-02-90", "x1-12-25"), 1600, "A", "01-02-90", ""},
        LicenceCase{"end_blank_first_is_blank", Markers("A", "01-02-90", " 1-12-25"), 1600, "A", "01-02-90", ""},
        LicenceCase{"end_tag_first_is_blank", Markers("A", "01-02-90", "</td><td"), 1600, "A", "01-02-90", ""},
        // The first occurrence of a marker counts.
        LicenceCase{"first_marker_counts",
                    {{300, "Vergunning"},
                     {419, "E"},
                     {1000, "Vergunning"},
                     {1119, "A"},
                     {1200, "Datum verlening"},
                     {1315, "01-02-90"},
                     {1400, "Datum einde"},
                     {1511, "31-12-25"}},
                    1600,
                    "E",
                    "01-02-90",
                    "31-12-25"},
        // A missing marker counts as position 0: its value comes from the fixed
        // position 119, 115 or 111.
        LicenceCase{
            "no_Vergunning_class_from_119",
            {{119, "B"}, {1200, "Datum verlening"}, {1315, "01-02-90"}, {1400, "Datum einde"}, {1511, "31-12-25"}},
            1600,
            "B",
            "01-02-90",
            "31-12-25"},
        LicenceCase{"no_Datum_verlening_begin_from_115",
                    {{115, "02-03-91"}, {1000, "Vergunning"}, {1119, "A"}, {1400, "Datum einde"}, {1511, "31-12-25"}},
                    1600,
                    "A",
                    "02-03-91",
                    "31-12-25"},
        LicenceCase{
            "no_Datum_einde_end_from_111",
            {{111, "7-7-2027"}, {1000, "Vergunning"}, {1119, "A"}, {1200, "Datum verlening"}, {1315, "01-02-90"}},
            1600,
            "A",
            "01-02-90",
            "7-7-2027"},
        // No markers at all, 119 characters: the class is the last one; the
        // begin date is what is left from 115, the end date (filler) is blank.
        LicenceCase{"no_markers_119_characters", {{119, "C"}}, 119, "C", "....C", ""},
        // One character shorter: nothing stands at 119.
        LicenceCase{"no_markers_118_characters", {}, 118, "", "....", ""},
        LicenceCase{"no_markers_100_characters", {}, 100, "", "", ""}),
    CaseName{});

// ---------------------------------------------------------------------------
// Which way IVW goes on.

enum class Path { Failure, NotRegistered, Licence };

struct OutcomeCase {
    const char* name;
    std::optional<Text> page;  // nullopt: the fetch fails
    Path path;
    friend void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }
};

class Outcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(Outcome, DecidesHowTheSearchGoesOn) {
    const auto& c = GetParam();
    Registry fw;
    fw.serve(c.page);
    const auto journal = Watch(fw);
    StartSearch(fw, "PA3XYZ");
    auto& w = fw.w();

    EXPECT_EQ(w.txtZoekRoepnaam, "");  // emptied whatever the answer
    EXPECT_EQ(w.lblRoepnaam2, "PA3XYZ");
    ASSERT_GE(fw.inet1.opened.size(), 1u);
    EXPECT_EQ(fw.inet1.opened[0], RegistryUrl("PA3XYZ"));
    switch (c.path) {
        case Path::Failure: {
            EXPECT_EQ(w.Frame1, "Fout in verbinding");
            ASSERT_GE(journal->entries.size(), 5u);
            const std::vector<Text> start(journal->entries.begin(), journal->entries.begin() + 5);
            EXPECT_EQ(start, (std::vector<Text>{"progress \"Zoeken bij EZ/AT\"", "Inet1 " + RegistryUrl("PA3XYZ"),
                                                "Frame1 \"Fout in verbinding\"", "progress \"Zoeken bij KADOLT\"",
                                                "Inet1 " + DatabaseUrl("PA3XYZ")}));
            EXPECT_EQ(w.lblMachtiging2, "oud");
            EXPECT_EQ(w.lblBeginMachtiging2, "oud");
            EXPECT_EQ(w.lblEindeMachtiging2, "oud");
            EXPECT_TRUE(SearchWaiting(w));
            break;
        }
        case Path::NotRegistered:
            EXPECT_EQ(w.Frame1, kNotRegistered);
            EXPECT_EQ(journal->entries,
                      (std::vector<Text>{"progress \"Zoeken bij EZ/AT\"", "Inet1 " + RegistryUrl("PA3XYZ"),
                                         "Frame1 " + Shown(kNotRegistered), "progress \"Zoeken gereed\""}));
            EXPECT_TRUE(fw.inet.opened.empty());
            EXPECT_TRUE(fw.inet1.executed.empty());
            EXPECT_EQ(w.lblMachtiging2, "oud");
            EXPECT_EQ(w.lblBeginMachtiging2, "oud");
            EXPECT_EQ(w.lblEindeMachtiging2, "oud");
            EXPECT_TRUE(SearchEnded(w));
            EXPECT_EQ(fw.form.Pagina, "");
            break;
        case Path::Licence:
            EXPECT_EQ(w.Frame1, "");
            ASSERT_GE(fw.inet1.opened.size(), 2u);
            EXPECT_EQ(fw.inet1.opened[1], DatabaseUrl("PA3XYZ"));
            EXPECT_NE(w.lblMachtiging2, "oud");
            EXPECT_TRUE(SearchWaiting(w));
            break;
    }
}

Text With(const Text& registryPage, int position, const Text& text) {
    Page p;
    p.at(1, registryPage).at(position, text);
    return p.length(p.end() + 10);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, Outcome,
    ::testing::Values(
        OutcomeCase{"empty_answer", Text(), Path::Failure},
        OutcomeCase{"fetch_fails_first_ivw", std::nullopt, Path::Failure},
        OutcomeCase{"object_not_found", Page().at(400, "Object not found!").length(600).str(), Path::Failure},
        OutcomeCase{"object_not_found_wins_over_niet",
                    Page().at(100, "niet").at(400, "Object not found!").length(600).str(), Path::Failure},
        OutcomeCase{"object_not_found_other_case_is_a_record",
                    With(RegistryPage("A", "01-02-90", "31-12-25"), 900, "object not found!"), Path::Licence},
        OutcomeCase{"niet_with_licence_markers", With(RegistryPage("A", "01-02-90", "31-12-25"), 900, "niet"),
                    Path::NotRegistered},
        OutcomeCase{"niet_inside_a_word", Page().at(100, "Vernietigd").length(300).str(), Path::NotRegistered},
        OutcomeCase{"only_Niet_with_a_capital", With(RegistryPage("A", "01-02-90", "31-12-25"), 900, "Niet uitgegeven"),
                    Path::Licence},
        OutcomeCase{"only_NIET_in_capitals", With(RegistryPage("A", "01-02-90", "31-12-25"), 900, "NIET"),
                    Path::Licence}),
    CaseName{});

// ---------------------------------------------------------------------------

TEST(IVW, RequestJoinsTheEncodedCallSignToTheRegistryAddress) {
    FakeWindow fw(TestSites());
    AsIfSearching(fw.form, "PA3AB ");
    IVW(fw.form);
    ASSERT_GE(fw.inet1.opened.size(), 1u);
    EXPECT_EQ(fw.inet1.opened[0], RegistryUrl("PA3AB%20"));
}

TEST(IVW, RequestEncodesEveryCharacterOutsideTheUnreservedSet) {
    FakeWindow fw(TestSites());
    AsIfSearching(fw.form, "P&3=?");
    Serve(fw.inet1, {{RegistryUrl("P%263%3D%3F"), NotRegisteredPage()}});
    IVW(fw.form);
    ASSERT_EQ(fw.inet1.opened.size(), 1u);
    EXPECT_EQ(fw.inet1.opened[0], RegistryUrl("P%263%3D%3F"));
    EXPECT_EQ(fw.w().Frame1, kNotRegistered);
}

TEST(IVW, ZoekURLHoldsTheAddressUpToTheCallSign) {
    FakeWindow fw(TestSites());
    AsIfSearching(fw.form, "PA3XYZ");
    Serve(fw.inet1, {{RegistryUrl("PA3XYZ"), NotRegisteredPage()}});
    IVW(fw.form);
    EXPECT_EQ(fw.form.ZoekURL, RegistryUrl(""));
}

// The registry knows the call sign, but the caption of Frame1 still shows
// the not-registered text of an earlier search (the call sign was pasted,
// so nothing cleared it): the search goes on and the caption stays.
TEST(IVW, LeftoverNotRegisteredCaptionDoesNotStopALicenceSearch) {
    Registry fw;
    fw.w().Frame1 = kNotRegistered;
    fw.serve(RegistryPage("A", "01-02-90", "31-12-25"));
    StartSearch(fw, "PA3XYZ");

    EXPECT_EQ(fw.w().lblMachtiging2, "A");
    EXPECT_EQ(fw.w().Frame1, kNotRegistered);
    ASSERT_EQ(fw.inet1.opened.size(), 2u);
    EXPECT_EQ(fw.inet1.opened[1], DatabaseUrl("PA3XYZ"));
    ASSERT_EQ(fw.inet1.executed.size(), 1u);
    EXPECT_TRUE(SearchWaiting(fw.w()));
}

// Only a caption this search wrote itself stops the chain after a licence.
TEST(IVW, NotRegisteredCaptionOfThisSearchStopsAfterTheLicence) {
    FakeWindow fw(TestSites());
    AsIfSearching(fw.form, "PA3XYZ");
    fw.w().Frame1 = kNotRegistered;
    fw.form.notRegisteredThisSearch = true;
    Serve(fw.inet1, {{RegistryUrl("PA3XYZ"), RegistryPage("A", "01-02-90", "31-12-25")}});
    IVW(fw.form);

    EXPECT_EQ(fw.w().lblMachtiging2, "A");
    EXPECT_EQ(fw.inet1.opened.size(), 1u);
    EXPECT_TRUE(fw.inet1.executed.empty());
}

// IVW run again for a changed call sign finds the search box empty already.
// On the licence path it shows the new call sign itself; on the other two
// paths the box's change handling does not run again (the box does not
// change), so the call sign searched before stays shown.
TEST(IVW, RepeatedRunShowsTheNewCallSignOnlyOnTheLicencePath) {
    const Text changed = DatabasePage("PA3XYZ", {"Jan", "jan@example.nl", "", "", "call gewijzigd in PA3NEW"});
    struct Case {
        std::optional<Text> registryOfNew;
        Text lblRoepnaam2;
    };
    for (const auto& c : {Case{RegistryPage("B", "01-02-90", "31-12-25"), "PA3NEW"},
                          Case{NotRegisteredPage(), "PA3XYZ"}, Case{Text(), "PA3XYZ"}}) {
        FakeWindow fw(TestSites());
        Serve(fw.inet1, {{RegistryUrl("PA3XYZ"), RegistryPage("A", "01-02-90", "31-12-25")},
                         {DatabaseUrl("PA3XYZ"), changed},
                         {RegistryUrl("PA3NEW"), c.registryOfNew}});
        StartSearch(fw, "PA3XYZ");
        EXPECT_EQ(fw.form.HuidigeRoepnaam, "PA3NEW");
        EXPECT_EQ(fw.w().lblRoepnaam2, c.lblRoepnaam2) << Shown(c.registryOfNew.value_or("(fails)"));
        EXPECT_EQ(fw.w().txtZoekRoepnaam, "");
    }
}

}  // namespace
}  // namespace korvex
