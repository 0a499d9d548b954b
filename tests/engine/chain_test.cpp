// Whole searches on the fakes: the hand-offs between the sources, the
// progress texts in the order a search shows them, the requests made, and
// the state every ending leaves the search in.
#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/chain.hpp"
#include "tests/support/fakes.hpp"
#include "tests/support/fixture_pages.hpp"

namespace korvex {
namespace {

using namespace korvex::testing;

using Texts = std::vector<Text>;

const Text kNotRegistered = "Roepnaam komt niet voor bij EZ/AT.";
const Entry kJan{"Jan de Vries", "Dorpsstraat 1", "1234AB AMSTERDAM", "Nederland", "12"};
const Text kJanPhone = PhoneUrl("Jan%20de%20Vries", "AMSTERDAM", "D");

// A window after an earlier search, with the pages of the sources served.
struct Chain : FakeWindow {
    PageTable pages1, pages;
    int focus = 0;
    Subscription focused;

    Chain() : FakeWindow(TestSites()), focused(w().txtZoekRoepnaamSetFocus.observe([this] { ++focus; })) {
        w().lblVoortgang = "Zoeken gereed";
        w().lblNaam2 = "Old Name";
        w().Frame2 = "Geen gegevens gevonden";
        form.HuidigeRoepnaam = "PA0OLD";
    }
    // Serves the tables as they stand now.
    void serve() {
        Serve(inet1, pages1);
        Serve(inet, pages);
    }
    const Texts& progress() {
        if (!progress_) progress_ = &Recorded(w().lblVoortgang);
        return *progress_;
    }
    Texts posted() const {
        Texts data;
        for (const auto& r : inet1.executed) data.push_back(r.data);
        return data;
    }

private:
    const Texts* progress_ = nullptr;
};

// The record of PA3XYZ in every source, e-mail address included.
void Everything(Chain& c) {
    c.pages1[RegistryUrl("PA3XYZ")] = RegistryPage("A", "01-02-90", "31-12-25");
    c.pages1[DatabaseUrl("PA3XYZ")] = DatabasePage("PA3XYZ", {"Jan", "jan@example.nl", "www.jan.nl", "PI8ABC", ""});
    c.pages[kJanPhone] = PhonePage("Dorpsstraat 1", "020-1234567");
}

TEST(Chain, FullSearchTypedKeyByKey) {
    Chain c;
    Everything(c);
    c.serve();
    c.progress();
    c.type("pa3xyz");  // the first key clears, the sixth starts the search
    auto& w = c.w();

    // VERON has posted; the chain waits for the association's answer.
    EXPECT_EQ(c.progress(), (Texts{"", "Zoeken bij EZ/AT", "Zoeken bij KADOLT", "Zoeken bij VERON"}));
    EXPECT_EQ(c.inet1.opened, (Texts{RegistryUrl("PA3XYZ"), DatabaseUrl("PA3XYZ")}));
    ASSERT_EQ(c.inet1.executed.size(), 1u);
    EXPECT_EQ(c.inet1.executed[0].url, kCallbookUrl);
    EXPECT_EQ(c.inet1.executed[0].operation, "POST");
    EXPECT_EQ(c.inet1.executed[0].data, "call=PA3XYZ");
    EXPECT_EQ(c.inet1.executed[0].headers, kUserAgent);
    EXPECT_TRUE(c.inet.opened.empty());
    EXPECT_TRUE(SearchWaiting(w));
    EXPECT_EQ(w.txtZoekRoepnaam, "");
    EXPECT_EQ(c.focus, 0);
    Timer1_Timer(c.form);  // the square is shown while the chain waits
    ASSERT_TRUE(w.lblVoortgangIndicatorVisible);
    ASSERT_TRUE(SearchWaiting(w));

    c.inet1.complete(CallbookPage(kJan));

    EXPECT_EQ(c.progress(), (Texts{"", "Zoeken bij EZ/AT", "Zoeken bij KADOLT", "Zoeken bij VERON",
                                   "Zoeken bij de Telefoongids", "Zoeken gereed"}));
    EXPECT_EQ(c.inet.opened, Texts{kJanPhone});
    EXPECT_EQ(w.lblRoepnaam2, "PA3XYZ");
    EXPECT_EQ(w.lblMachtiging2, "A");
    EXPECT_EQ(w.lblBeginMachtiging2, "01-02-90");
    EXPECT_EQ(w.lblEindeMachtiging2, "31-12-25");
    EXPECT_EQ(w.lblVoornaam2, "Jan");
    EXPECT_EQ(w.lblEmail2, "jan@example.nl");
    EXPECT_EQ(w.lblHomepage2, "www.jan.nl");
    EXPECT_EQ(w.lblAX252, "PI8ABC");
    EXPECT_EQ(w.lblNaam2, "Jan de Vries");
    EXPECT_EQ(w.lblAdres2, "Dorpsstraat 1");
    EXPECT_EQ(w.lblWoonplaats2, "1234AB AMSTERDAM");
    EXPECT_EQ(w.lblLand2, "Nederland");
    EXPECT_EQ(w.lblRegio2, "12");
    EXPECT_EQ(w.lblTelefoon2, "020-1234567");
    EXPECT_EQ(w.lblTelefoon2ForeColor, ForeColor::Black);
    EXPECT_EQ(w.Frame1, "");
    EXPECT_EQ(w.Frame2, "");
    EXPECT_EQ(w.Frame3, "");
    EXPECT_EQ(w.Text1, CallbookPage(kJan));
    EXPECT_TRUE(SearchEnded(w));
    EXPECT_EQ(c.focus, 1);
    EXPECT_EQ(c.form.Pagina, "");
}

TEST(Chain, MemoryThatCannotBeHadFailsAStepAndTheSearchStillEnds) {
    Chain c;
    Everything(c);
    c.serve();
    auto registry = c.inet1.page;
    c.inet1.page = [registry](const Text& url) -> Text {
        if (url == DatabaseUrl("PA3XYZ")) throw std::bad_alloc();
        return registry(url);
    };
    c.inet.page = [](const Text&) -> Text { throw std::length_error("page too long"); };
    // The window cannot show the raw answer either.
    const Subscription raw = c.w().Text1.observe([](const Text& text) {
        if (!text.empty()) throw std::bad_alloc();
    });
    c.type("pa3xyz");
    c.inet1.complete(CallbookPage(kJan));
    auto& w = c.w();

    EXPECT_EQ(w.lblMachtiging2, "A");
    EXPECT_EQ(w.Frame2, "Geen gegevens gevonden");  // as after a failed fetch
    EXPECT_EQ(w.lblNaam2, "Jan de Vries");
    EXPECT_EQ(w.lblWoonplaats2, "1234AB AMSTERDAM");
    EXPECT_EQ(w.lblTelefoon2, "Niets gevonden");
    EXPECT_TRUE(SearchEnded(w));
}

TEST(Chain, MissingEMailAsksTheAliasDirectory) {
    Chain c;
    Everything(c);
    c.pages1[DatabaseUrl("PA3XYZ")] = DatabasePage("PA3XYZ", {"Jan", "", "", "", ""});
    c.pages[AliasUrl("PA3XYZ")] = AliasPage("PA3XYZ@amsat.org");
    c.serve();
    c.progress();
    c.type("pa3xyz");
    c.inet1.complete(CallbookPage(kJan));

    EXPECT_EQ(c.progress(), (Texts{"", "Zoeken bij EZ/AT", "Zoeken bij KADOLT", "Zoeken bij SATALIAS",
                                   "Zoeken bij VERON", "Zoeken bij de Telefoongids", "Zoeken gereed"}));
    EXPECT_EQ(c.inet.opened, (Texts{AliasUrl("PA3XYZ"), kJanPhone}));
    EXPECT_EQ(c.w().lblEmail2, "pa3xyz@amsat.org");
    EXPECT_TRUE(SearchEnded(c.w()));
}

TEST(Chain, RegistryFailureGoesOn) {
    for (const std::optional<Text>& registry : {std::optional<Text>(Text()), std::optional<Text>()}) {
        Chain c;
        Everything(c);
        c.pages1[RegistryUrl("PA3XYZ")] = registry;
        c.serve();
        const auto journal = Watch(c);
        c.type("pa3xyz");

        EXPECT_EQ(journal->entries, (Texts{"progress \"\"", "Frame2 \"\"", "progress \"Zoeken bij EZ/AT\"",
                                           "Inet1 " + RegistryUrl("PA3XYZ"), "Frame1 \"Fout in verbinding\"",
                                           "progress \"Zoeken bij KADOLT\"", "Inet1 " + DatabaseUrl("PA3XYZ"),
                                           "progress \"Zoeken bij VERON\""}));
        EXPECT_EQ(c.posted(), Texts{"call=PA3XYZ"});
        EXPECT_TRUE(SearchWaiting(c.w()));
        c.inet1.complete(CallbookPage(kJan));
        EXPECT_EQ(c.w().Frame1, "Fout in verbinding");
        EXPECT_TRUE(SearchEnded(c.w()));
    }
}

TEST(Chain, NotRegisteredEndsAtTheRegistry) {
    Chain c;
    Everything(c);
    c.pages1[RegistryUrl("PA3XYZ")] = NotRegisteredPage();
    c.serve();
    c.progress();
    c.type("pa3xyz");

    EXPECT_EQ(c.progress(), (Texts{"", "Zoeken bij EZ/AT", "Zoeken gereed"}));
    EXPECT_EQ(c.inet1.opened, Texts{RegistryUrl("PA3XYZ")});
    EXPECT_TRUE(c.inet1.executed.empty());
    EXPECT_TRUE(c.inet.opened.empty());
    EXPECT_EQ(c.w().Frame1, kNotRegistered);
    EXPECT_TRUE(SearchEnded(c.w()));
    EXPECT_EQ(c.focus, 1);
}

TEST(Chain, SilentKeyEndsWithoutTheCallbook) {
    Chain c;
    Everything(c);
    c.pages1[DatabaseUrl("PA3XYZ")] = DatabasePage("PA3XYZ", {"Jan", "", "", "", "Silent Key"});
    c.serve();
    c.progress();
    c.type("pa3xyz");

    EXPECT_EQ(c.progress(), (Texts{"", "Zoeken bij EZ/AT", "Zoeken bij KADOLT", "Zoeken gereed"}));
    EXPECT_TRUE(c.inet1.executed.empty());
    EXPECT_TRUE(c.inet.opened.empty());
    EXPECT_EQ(c.w().lblNaam2, "Zoekactie verder gestaakt, betreft Silent Key");
    EXPECT_EQ(c.w().lblVoornaam2, "Jan");
    EXPECT_EQ(c.w().lblMachtiging2, "A");
    EXPECT_TRUE(SearchEnded(c.w()));
}

TEST(Chain, NoUsableDatabasePageSkipsTheVeronProgressText) {
    Chain c;
    Everything(c);
    c.pages1[DatabaseUrl("PA3XYZ")] = DatabasePage("PA3XYZ", {"<style type=\"text/css\">", "", "", "", ""});
    c.serve();
    c.progress();
    c.type("pa3xyz");
    EXPECT_EQ(c.posted(), Texts{"call=PA3XYZ"});
    c.inet1.complete(CallbookPage(kJan));

    EXPECT_EQ(c.progress(),
              (Texts{"", "Zoeken bij EZ/AT", "Zoeken bij KADOLT", "Zoeken bij de Telefoongids", "Zoeken gereed"}));
    EXPECT_EQ(c.w().Frame2, "Geen reactie van server");
    EXPECT_EQ(c.inet.opened, Texts{kJanPhone});
    EXPECT_TRUE(SearchEnded(c.w()));
}

// ---------------------------------------------------------------------------
// A changed call sign in the amateur database.

TEST(Chain, ChangedCallSignRepeatsTheLicenceLookupWithoutClearing) {
    Chain c;
    Everything(c);
    c.pages1[DatabaseUrl("PA3XYZ")] =
        DatabasePage("PA3XYZ", {"Jan", "jan@example.nl", "www.jan.nl", "PI8ABC", "call gewijzigd in PA3NEW"});
    c.pages1[RegistryUrl("PA3NEW")] = RegistryPage("B", "02-03-04", "05-06-07");
    // The new call sign has no record of its own: the old one's fields stay.
    c.serve();
    c.progress();
    c.type("pa3xyz");
    auto& w = c.w();

    EXPECT_EQ(c.inet1.opened,
              (Texts{RegistryUrl("PA3XYZ"), DatabaseUrl("PA3XYZ"), RegistryUrl("PA3NEW"), DatabaseUrl("PA3NEW")}));
    EXPECT_EQ(c.progress(), (Texts{"", "Zoeken bij EZ/AT", "Zoeken bij KADOLT", "Zoeken bij VERON"}));
    EXPECT_EQ(c.form.HuidigeRoepnaam, "PA3NEW");
    EXPECT_EQ(w.lblRoepnaam2, "PA3NEW");
    EXPECT_EQ(w.lblMachtiging2, "B");
    EXPECT_EQ(w.lblBeginMachtiging2, "02-03-04");
    EXPECT_EQ(w.lblVoornaam2, "Jan");
    EXPECT_EQ(w.lblEmail2, "jan@example.nl");
    EXPECT_EQ(w.lblHomepage2, "www.jan.nl");
    EXPECT_TRUE(c.inet.opened.empty());
    EXPECT_EQ(c.posted(), Texts{"call=PA3NEW"});
    EXPECT_TRUE(SearchWaiting(w));
    EXPECT_EQ(c.focus, 0);
}

TEST(Chain, ChangedCallSignUnknownToTheRegistryEndsTheSearch) {
    Chain c;
    Everything(c);
    c.pages1[DatabaseUrl("PA3XYZ")] =
        DatabasePage("PA3XYZ", {"Jan", "jan@example.nl", "", "", "call gewijzigd in PA3NEW"});
    c.pages1[RegistryUrl("PA3NEW")] = NotRegisteredPage();
    c.serve();
    c.progress();
    c.type("pa3xyz");

    EXPECT_EQ(c.inet1.opened, (Texts{RegistryUrl("PA3XYZ"), DatabaseUrl("PA3XYZ"), RegistryUrl("PA3NEW")}));
    EXPECT_EQ(c.progress(), (Texts{"", "Zoeken bij EZ/AT", "Zoeken bij KADOLT", "Zoeken gereed"}));
    EXPECT_EQ(c.w().Frame1, kNotRegistered);
    EXPECT_EQ(c.w().lblMachtiging2, "A");
    EXPECT_EQ(c.w().lblVoornaam2, "Jan");
    EXPECT_EQ(c.form.HuidigeRoepnaam, "PA3NEW");
    // The box was empty already when IVW emptied it again: no change, so the
    // licence panel still names the call sign searched first.
    EXPECT_EQ(c.w().lblRoepnaam2, "PA3XYZ");
    EXPECT_TRUE(c.inet1.executed.empty());
    EXPECT_TRUE(SearchEnded(c.w()));
    EXPECT_EQ(c.focus, 1);
}

// A fetch that fails leaves the page of the source before in Pagina.

TEST(Chain, FailedDatabaseFetchCutsTheRegistryPage) {
    Chain c;
    Everything(c);
    c.pages1[RegistryUrl("PA3XYZ")] = RegistryPage("A", "01-02-90", "31-12-25") +
                                      DatabasePage("PA3XYZ", {"Uit-Register", "reg@example.nl", "", "", ""});
    c.pages1[DatabaseUrl("PA3XYZ")] = std::nullopt;
    c.serve();
    c.type("pa3xyz");
    EXPECT_EQ(c.w().lblMachtiging2, "A");
    EXPECT_EQ(c.w().lblVoornaam2, "UitRegister");
    EXPECT_EQ(c.w().lblEmail2, "reg@example.nl");
    EXPECT_TRUE(c.inet.opened.empty());
    EXPECT_EQ(c.posted(), Texts{"call=PA3XYZ"});
}

TEST(Chain, FailedRepeatedRegistryFetchTestsTheDatabasePage) {
    // The old record holds "niet": read as the registry's answer for the new
    // call sign, it is "not registered", and the search ends.
    Chain c;
    Everything(c);
    c.pages1[DatabaseUrl("PA3XYZ")] =
        DatabasePage("PA3XYZ", {"Jan", "jan@example.nl", "www.niet.nl", "", "call gewijzigd in PA3NEW"});
    c.pages1[RegistryUrl("PA3NEW")] = std::nullopt;
    c.serve();
    c.type("pa3xyz");
    EXPECT_EQ(c.w().Frame1, kNotRegistered);
    EXPECT_EQ(c.inet1.opened.size(), 3u);
    EXPECT_TRUE(c.inet1.executed.empty());
    EXPECT_TRUE(SearchEnded(c.w()));

    // Without "niet" it is cut as a licence record: no markers, so the class
    // is the database page's character 119.
    Chain d;
    Everything(d);
    const Text record = DatabasePage("PA3XYZ", {"Jan", "jan@example.nl", "", "", "call gewijzigd in PA3NEW"});
    d.pages1[DatabaseUrl("PA3XYZ")] = record;
    d.pages1[RegistryUrl("PA3NEW")] = std::nullopt;
    d.serve();
    d.type("pa3xyz");
    EXPECT_EQ(d.w().lblMachtiging2, Mid(record, 119, 1));
    EXPECT_EQ(d.w().Frame1, "");
    EXPECT_EQ(d.inet1.opened.back(), DatabaseUrl("PA3NEW"));
    EXPECT_EQ(d.posted(), Texts{"call=PA3NEW"});
}

// ---------------------------------------------------------------------------
// Bounds on the changes followed.

Text Changed(const Text& call, const Text& to) {
    return DatabasePage(call, {"", "", "", "", "call gewijzigd in " + to});
}

TEST(Chain, ChangeBackToACallSignOfThisSearchIsNotFollowed) {
    Chain c;
    for (const Text call : {"PA3XYZ", "PA3NEW"}) c.pages1[RegistryUrl(call)] = RegistryPage("A", "", "");
    c.pages1[DatabaseUrl("PA3XYZ")] = Changed("PA3XYZ", "PA3NEW");
    c.pages1[DatabaseUrl("PA3NEW")] = Changed("PA3NEW", "PA3XYZ");
    c.serve();
    c.progress();
    c.type("pa3xyz");

    // PA3NEW's record is then an ordinary one: alias directory, callbook.
    EXPECT_EQ(c.inet1.opened,
              (Texts{RegistryUrl("PA3XYZ"), DatabaseUrl("PA3XYZ"), RegistryUrl("PA3NEW"), DatabaseUrl("PA3NEW")}));
    EXPECT_EQ(c.inet.opened, Texts{AliasUrl("PA3NEW")});
    EXPECT_EQ(c.posted(), Texts{"call=PA3NEW"});
    EXPECT_EQ(c.form.HuidigeRoepnaam, "PA3NEW");
    EXPECT_EQ(c.progress(),
              (Texts{"", "Zoeken bij EZ/AT", "Zoeken bij KADOLT", "Zoeken bij SATALIAS", "Zoeken bij VERON"}));
    EXPECT_TRUE(SearchWaiting(c.w()));
}

TEST(Chain, ChangeToItselfIsNotFollowed) {
    Chain c;
    c.pages1[RegistryUrl("PA3XYZ")] = RegistryPage("A", "", "");
    c.pages1[DatabaseUrl("PA3XYZ")] = Changed("PA3XYZ", "PA3XYZ");
    c.serve();
    c.type("pa3xyz");
    EXPECT_EQ(c.inet1.opened, (Texts{RegistryUrl("PA3XYZ"), DatabaseUrl("PA3XYZ")}));
    EXPECT_EQ(c.inet.opened, Texts{AliasUrl("PA3XYZ")});
    EXPECT_EQ(c.posted(), Texts{"call=PA3XYZ"});
}

// PA3X00 changed to PA3X01, that to PA3X02, and so on.
Text Nth(int n) { return "PA3X" + Text(n < 10 ? "0" : "") + std::to_string(n); }

TEST(Chain, NineChangesAreFollowedNotATenth) {
    // The typed search and nine changes are the ten searches of its budget.
    for (const bool tenth : {false, true}) {
        Chain c;
        for (int n = 0; n <= 11; ++n) {
            c.pages1[RegistryUrl(Nth(n))] = RegistryPage("A", "", "");
            c.pages1[DatabaseUrl(Nth(n))] = Changed(Nth(n), Nth(n + 1));
        }
        // Without a tenth change the ninth record is an ordinary one.
        if (!tenth) c.pages1[DatabaseUrl(Nth(9))] = DatabasePage(Nth(9), {"Negen", "", "", "", ""});
        c.serve();
        c.type("pa3x00");

        Texts expected;
        for (int n = 0; n <= 9; ++n) {
            expected.push_back(RegistryUrl(Nth(n)));
            expected.push_back(DatabaseUrl(Nth(n)));
        }
        EXPECT_EQ(c.inet1.opened, expected) << "tenth change: " << tenth;
        EXPECT_EQ(c.form.HuidigeRoepnaam, Nth(9));
        EXPECT_EQ(c.inet.opened, Texts{AliasUrl(Nth(9))});
        EXPECT_EQ(c.posted(), Texts{"call=" + Nth(9)});
        EXPECT_TRUE(SearchWaiting(c.w()));
    }
}

TEST(Chain, BoundsStartAfreshWithEverySearch) {
    Chain c;
    for (const Text call : {"PA3XYZ", "PA3NEW"}) c.pages1[RegistryUrl(call)] = RegistryPage("A", "", "");
    c.pages1[DatabaseUrl("PA3NEW")] = Changed("PA3NEW", "PA3XYZ");
    c.pages1[DatabaseUrl("PA3XYZ")] = DatabasePage("PA3XYZ", {"Jan", "j@x.nl", "", "", ""});
    c.serve();
    c.type("pa3xyz");  // an ordinary search for PA3XYZ
    c.inet1.complete(CallbookPage(kJan));
    ASSERT_TRUE(SearchEnded(c.w()));
    c.inet1.opened.clear();
    c.type("pa3new");  // PA3NEW changed to PA3XYZ, searched in the search before
    EXPECT_EQ(c.inet1.opened,
              (Texts{RegistryUrl("PA3NEW"), DatabaseUrl("PA3NEW"), RegistryUrl("PA3XYZ"), DatabaseUrl("PA3XYZ")}));
    EXPECT_EQ(c.form.HuidigeRoepnaam, "PA3XYZ");
}

// ---------------------------------------------------------------------------
// A replacing call sign from the association.

Text Replaced(const Text& call) { return CallbookPage({"Jan de Vries", "newcall=" + call, "1234AB X", "NL", "12"}); }

TEST(Chain, NewcallWithSixCharactersStartsANewSearch) {
    Chain c;
    Everything(c);
    c.pages1[RegistryUrl("PA3NEW")] = RegistryPage("B", "02-03-04", "05-06-07");
    c.pages1[DatabaseUrl("PA3NEW")] = DatabasePage("PA3NEW", {"Nieuw", "n@example.nl", "", "", ""});
    c.pages[PhoneUrl("Piet", "UTRECHT", "K")] = PhonePage("Kerkweg 2", "030-7654321");
    c.serve();
    c.progress();
    c.type("pa3xyz");
    c.inet1.complete(Replaced("PA3NEW"));
    auto& w = c.w();

    EXPECT_EQ(c.progress(), (Texts{"", "Zoeken bij EZ/AT", "Zoeken bij KADOLT", "Zoeken bij VERON", "", "Zoeken gereed",
                                   "Zoeken bij EZ/AT", "Zoeken bij KADOLT", "Zoeken bij VERON"}));
    EXPECT_EQ(c.form.HuidigeRoepnaam, "PA3NEW");
    EXPECT_EQ(w.lblRoepnaam2, "PA3NEW");
    EXPECT_EQ(c.inet1.opened,
              (Texts{RegistryUrl("PA3XYZ"), DatabaseUrl("PA3XYZ"), RegistryUrl("PA3NEW"), DatabaseUrl("PA3NEW")}));
    EXPECT_EQ(c.posted(), (Texts{"call=PA3XYZ", "call=PA3NEW"}));
    EXPECT_TRUE(c.inet.opened.empty());  // no phone lookup for the replaced call sign
    // Cleared, then filled by the new search as far as it got.
    EXPECT_EQ(w.lblMachtiging2, "B");
    EXPECT_EQ(w.lblVoornaam2, "Nieuw");
    EXPECT_EQ(w.lblNaam2, "");
    EXPECT_EQ(w.lblAdres2, "");
    EXPECT_EQ(w.lblWoonplaats2, "");
    EXPECT_EQ(w.txtZoekRoepnaam, "");
    EXPECT_TRUE(SearchWaiting(w));
    EXPECT_EQ(c.focus, 1);  // the ended search gave the box the focus

    c.inet1.complete(CallbookPage({"Piet", "Kerkweg 2", "3500AA UTRECHT", "NL", "07"}));
    EXPECT_EQ(w.lblNaam2, "Piet");
    EXPECT_EQ(w.lblTelefoon2, "030-7654321");
    EXPECT_EQ(c.progress().back(), "Zoeken gereed");
    EXPECT_TRUE(SearchEnded(w));
}

TEST(Chain, NewcallWithFiveCharactersSearchesItWithTheBlank) {
    Chain c;
    Everything(c);
    c.pages1[RegistryUrl("PA3NE%20")] = RegistryPage("B", "", "");
    c.serve();
    c.type("pa3xyz");
    c.inet1.complete(Replaced("PA3NE"));

    EXPECT_EQ(c.form.HuidigeRoepnaam, "PA3NE ");
    EXPECT_EQ(c.w().lblRoepnaam2, "PA3NE ");
    EXPECT_EQ(c.inet1.opened,
              (Texts{RegistryUrl("PA3XYZ"), DatabaseUrl("PA3XYZ"), RegistryUrl("PA3NE%20"), DatabaseUrl("PA3NE%20")}));
    EXPECT_EQ(c.inet.opened, Texts{AliasUrl("PA3NE%20")});
    EXPECT_EQ(c.posted(), (Texts{"call=PA3XYZ", "call=PA3NE%20"}));
    EXPECT_EQ(c.w().lblMachtiging2, "B");
    EXPECT_TRUE(SearchWaiting(c.w()));
}

TEST(Chain, NewcallWithFourCharactersWaitsForEnter) {
    Chain c;
    Everything(c);
    c.serve();
    c.progress();
    c.type("pa3xyz");
    Timer1_Timer(c.form);
    c.inet1.complete(Replaced("PA3N"));
    auto& w = c.w();

    EXPECT_EQ(w.txtZoekRoepnaam, "PA3N ");
    EXPECT_EQ(c.progress(),
              (Texts{"", "Zoeken bij EZ/AT", "Zoeken bij KADOLT", "Zoeken bij VERON", "", "Zoeken gereed"}));
    EXPECT_EQ(c.inet1.opened.size(), 2u);
    EXPECT_EQ(c.posted(), Texts{"call=PA3XYZ"});
    EXPECT_TRUE(c.inet.opened.empty());
    EXPECT_EQ(w.lblMachtiging2, "");
    EXPECT_EQ(w.lblNaam2, "");
    EXPECT_EQ(w.Frame2, "");
    EXPECT_TRUE(SearchEnded(w));

    // Enter searches the box's text, blank included; the fields stay
    // cleared, since the box was not empty when the key was pressed.
    c.type("\r");
    EXPECT_EQ(c.form.HuidigeRoepnaam, "PA3N ");
    EXPECT_EQ(c.inet1.opened.at(2), RegistryUrl("PA3N%20"));
    EXPECT_EQ(c.posted(), (Texts{"call=PA3XYZ", "call=PA3N%20"}));
    EXPECT_TRUE(SearchWaiting(w));
}

TEST(Chain, NewcallToTheCallSignSearchedByHandStartsNoSearch) {
    Chain c;
    Everything(c);
    c.serve();
    c.progress();
    c.type("pa3xyz");
    c.inet1.complete(Replaced("PA3XYZ"));
    auto& w = c.w();

    EXPECT_EQ(w.txtZoekRoepnaam, "PA3XYZ");
    EXPECT_EQ(c.inet1.opened.size(), 2u);
    EXPECT_EQ(c.posted(), Texts{"call=PA3XYZ"});
    EXPECT_EQ(w.lblNaam2, "");
    EXPECT_EQ(c.progress().back(), "Zoeken gereed");
    EXPECT_TRUE(SearchEnded(w));

    // The user can still start it with Enter.
    c.type("\r");
    EXPECT_EQ(c.posted(), (Texts{"call=PA3XYZ", "call=PA3XYZ"}));
}

TEST(Chain, NewcallCycleStopsAtTheCallSignSearchedBefore) {
    Chain c;
    Everything(c);
    c.pages1[RegistryUrl("PA3NEW")] = RegistryPage("B", "", "");
    c.serve();
    c.type("pa3xyz");
    c.inet1.complete(Replaced("PA3NEW"));  // a new search for PA3NEW
    ASSERT_EQ(c.posted(), (Texts{"call=PA3XYZ", "call=PA3NEW"}));
    c.inet1.complete(Replaced("PA3XYZ"));  // back to the call sign typed
    EXPECT_EQ(c.w().txtZoekRoepnaam, "PA3XYZ");
    EXPECT_EQ(c.posted(), (Texts{"call=PA3XYZ", "call=PA3NEW"}));
    EXPECT_TRUE(SearchEnded(c.w()));
}

TEST(Chain, NewcallComparesTheCallSignAsItArrivesInTheBox) {
    // "PA3AB" typed with Enter; "newcall=PA3AB" arrives as "PA3AB ", which
    // was not searched yet; the second time it was.
    Chain c;
    c.serve();
    c.type("pa3ab\r");
    ASSERT_EQ(c.form.HuidigeRoepnaam, "PA3AB");
    c.inet1.complete(Replaced("PA3AB"));
    EXPECT_EQ(c.form.HuidigeRoepnaam, "PA3AB ");
    EXPECT_EQ(c.posted(), (Texts{"call=PA3AB", "call=PA3AB%20"}));
    c.inet1.complete(Replaced("PA3AB"));
    EXPECT_EQ(c.posted(), (Texts{"call=PA3AB", "call=PA3AB%20"}));
    EXPECT_EQ(c.w().txtZoekRoepnaam, "PA3AB ");
    EXPECT_TRUE(SearchEnded(c.w()));
}

TEST(Chain, NewcallToACallSignReachedByAChangeStartsNoSearch) {
    // PA3XYZ's record says it changed to PA3NEW, which was followed; the
    // association then names PA3NEW as the replacing call sign.
    Chain c;
    Everything(c);
    c.pages1[DatabaseUrl("PA3XYZ")] = Changed("PA3XYZ", "PA3NEW");
    c.pages1[RegistryUrl("PA3NEW")] = RegistryPage("B", "", "");
    c.serve();
    c.type("pa3xyz");
    ASSERT_EQ(c.posted(), Texts{"call=PA3NEW"});
    c.inet1.complete(Replaced("PA3NEW"));
    EXPECT_EQ(c.w().txtZoekRoepnaam, "PA3NEW");
    EXPECT_EQ(c.posted(), Texts{"call=PA3NEW"});
    EXPECT_TRUE(SearchEnded(c.w()));
}

TEST(Chain, NineNewcallRestartsAreStartedNotATenth) {
    // Each answer names a call sign not searched yet. The typed search and
    // nine restarts are the ten searches of its budget.
    Chain c;
    c.serve();
    c.type("pa3x00");
    for (int n = 1; n <= 10; ++n) c.inet1.complete(Replaced(Nth(n)));

    Texts expected;
    for (int n = 0; n <= 9; ++n) expected.push_back("call=" + Nth(n));
    EXPECT_EQ(c.posted(), expected);
    // The tenth is treated like a call sign searched before.
    EXPECT_EQ(c.w().txtZoekRoepnaam, Nth(10));
    EXPECT_EQ(c.w().lblNaam2, "");
    EXPECT_EQ(c.w().lblVoortgang, "Zoeken gereed");
    EXPECT_TRUE(SearchEnded(c.w()));

    // Enter starts it by hand, and the count starts afresh.
    c.type("\r");
    c.inet1.complete(Replaced("PA3Y01"));
    EXPECT_EQ(c.posted().back(), "call=PA3Y01");
    EXPECT_TRUE(SearchWaiting(c.w()));
}

TEST(Chain, NewcallBoundStartsAfreshWithASearchStartedByHand) {
    Chain c;
    c.serve();
    c.type("pa3aaa");
    c.inet1.complete(Replaced("PA3BBB"));  // follows to PA3BBB
    c.inet1.complete(CallbookPage(kJan));  // and ends there
    ASSERT_TRUE(SearchEnded(c.w()));
    c.type("pa3ccc");  // typed by hand: the bound starts afresh
    c.inet1.complete(Replaced("PA3AAA"));
    EXPECT_EQ(c.posted(), (Texts{"call=PA3AAA", "call=PA3BBB", "call=PA3CCC", "call=PA3AAA"}));
    EXPECT_TRUE(SearchWaiting(c.w()));
}

// ---------------------------------------------------------------------------
// The association not reached.

TEST(Chain, CallbookErrorEndsTheSearch) {
    Chain c;
    Everything(c);
    c.serve();
    c.progress();
    c.type("pa3xyz");
    Timer1_Timer(c.form);
    c.inet1.fail(transfer_failure::kCannotConnect, "Connection refused");

    EXPECT_EQ(c.progress(), (Texts{"", "Zoeken bij EZ/AT", "Zoeken bij KADOLT", "Zoeken bij VERON", "Zoeken gereed"}));
    EXPECT_EQ(c.w().Frame3, "Fout in verbinding");
    EXPECT_EQ(c.w().lblVoornaam2, "Jan");
    EXPECT_TRUE(c.inet.opened.empty());
    EXPECT_TRUE(SearchEnded(c.w()));
    EXPECT_EQ(c.focus, 1);
}

TEST(Chain, RefusedCallbookRequestEndsTheSearch) {
    Chain c;
    Everything(c);
    c.serve();
    c.inet1.refuseExecute = transfer_failure::kBusy;
    c.progress();
    c.type("pa3xyz");

    EXPECT_EQ(c.progress(), (Texts{"", "Zoeken bij EZ/AT", "Zoeken bij KADOLT", "Zoeken bij VERON", "Zoeken gereed"}));
    EXPECT_EQ(c.w().Frame3, "Fout in verbinding");
    EXPECT_TRUE(c.inet.opened.empty());
    EXPECT_TRUE(SearchEnded(c.w()));
}

// ---------------------------------------------------------------------------
// Starting without the clearing.

TEST(Chain, PastedCallSignAfterANotRegisteredOneStillRuns) {
    Chain c;
    Everything(c);
    c.pages1[RegistryUrl("PA3OLD")] = NotRegisteredPage();
    c.serve();
    c.type("pa3old");
    ASSERT_EQ(c.w().Frame1, kNotRegistered);
    ASSERT_TRUE(SearchEnded(c.w()));

    c.w().txtZoekRoepnaam = "PA3XYZ";  // pasted: no key press, nothing cleared
    EXPECT_EQ(c.w().lblMachtiging2, "A");
    EXPECT_EQ(c.w().Frame1, kNotRegistered);
    EXPECT_EQ(c.inet1.opened.back(), DatabaseUrl("PA3XYZ"));
    EXPECT_EQ(c.posted(), Texts{"call=PA3XYZ"});
    c.inet1.complete(CallbookPage(kJan));
    EXPECT_EQ(c.w().lblTelefoon2, "020-1234567");
    EXPECT_TRUE(SearchEnded(c.w()));
}

TEST(Chain, EverySearchStartsWithAnEmptyPage) {
    // After a search ended, a registry fetch that fails finds Pagina empty,
    // whatever the search before read.
    Chain c;
    Everything(c);
    c.serve();
    c.type("pa3xyz");
    c.inet1.complete(CallbookPage(kJan));
    ASSERT_EQ(c.form.Pagina, "");
    c.pages1[RegistryUrl("PA3XYZ")] = std::nullopt;
    c.serve();
    c.type("pa3xyz");
    EXPECT_EQ(c.w().Frame1, "Fout in verbinding");
}

}  // namespace
}  // namespace korvex
