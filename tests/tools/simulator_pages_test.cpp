// The pages of the simulator, cut as the lookups cut them, give exactly the
// values of the call-sign table.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cctype>
#include <string>

#include "tests/support/verbatim_request.hpp"
#include "tests/tools/chain_walk.hpp"
#include "tests/tools/page_cuts.hpp"
#include "tools/sources-simulator/sources_simulator.hpp"

namespace korvex::simulator {

// Fetches the pages of a simulator running inside the test process and cuts values out of them by
// marker and distance. SimulatorPages starts one simulator per test suite and shares it through a
// static pointer; its helpers build the request and return the body. EveryCallSign follows the
// whole chain of lookups for each table entry and compares the resulting window, while the other
// tests pin single pages: their markers, distances and not-found answers. CallSignTable checks the
// table itself and needs no server. Changing a page's layout, even by one character before a
// value, can break these cuts.
void PrintTo(const CallSignInfo& info, std::ostream* os) { *os << '"' << info.callSign << '"'; }

namespace {

using testing::ChainWalk;
using testing::Find;
using testing::Mid;
using testing::Minus;
using testing::PercentEncode;
using testing::Plus;

class SimulatorPages : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        simulator = new SourcesSimulator;
        simulator->start();
    }
    static void TearDownTestSuite() {
        delete simulator;
        simulator = nullptr;
    }

    static std::string get(const std::string& target, int* status = nullptr) {
        const auto res = korvex::testing::VerbatimRequest(simulator->port(), "GET", target);
        EXPECT_TRUE(res) << target;
        if (status != nullptr) *status = res ? res->status : 0;
        return res ? res->body : std::string();
    }
    static std::string registry(const std::string& callSign) {
        return get("/callbook/cgi-bin/callboek.cgi?action=submit&taal=NL&roepnaam=" + PercentEncode(callSign));
    }
    static std::string database(const std::string& callSign) {
        return get(
            "/cgi-bin//fse/free-search.cgi?template=free-search-detail.html&dbname=hamdb.txt"
            "&action=searchdbdisplay&wordmatch-keywords=yes&keywords=" +
            PercentEncode(callSign));
    }

    static SourcesSimulator* simulator;
};

SourcesSimulator* SimulatorPages::simulator = nullptr;

// WithParamInterface adds the parameter to the existing fixture; TestWithParam would bring in a
// second Test base.
class EveryCallSign : public SimulatorPages, public ::testing::WithParamInterface<CallSignInfo> {};

TEST_P(EveryCallSign, ShowsTheTabledValuesWhenCutLikeTheProgram) {
    const CallSignInfo& expected = GetParam();
    const auto walked = ChainWalk(simulator->port()).run(expected.callSign);
    ASSERT_EQ(walked.cycle, expected.cycle);
    if (expected.cycle) return;
    const CallSignInfo& w = walked.window;
    EXPECT_EQ(w.lblRoepnaam2, expected.lblRoepnaam2);
    EXPECT_EQ(w.lblMachtiging2, expected.lblMachtiging2);
    EXPECT_EQ(w.lblBeginMachtiging2, expected.lblBeginMachtiging2);
    EXPECT_EQ(w.lblEindeMachtiging2, expected.lblEindeMachtiging2);
    EXPECT_EQ(w.lblVoornaam2, expected.lblVoornaam2);
    EXPECT_EQ(w.lblEmail2, expected.lblEmail2);
    EXPECT_EQ(w.lblHomepage2, expected.lblHomepage2);
    EXPECT_EQ(w.lblAX252, expected.lblAX252);
    EXPECT_EQ(w.lblNaam2, expected.lblNaam2);
    EXPECT_EQ(w.lblAdres2, expected.lblAdres2);
    EXPECT_EQ(w.lblWoonplaats2, expected.lblWoonplaats2);
    EXPECT_EQ(w.lblLand2, expected.lblLand2);
    EXPECT_EQ(w.lblRegio2, expected.lblRegio2);
    EXPECT_EQ(w.lblTelefoon2, expected.lblTelefoon2);
    EXPECT_EQ(w.lblTelefoon2Red, expected.lblTelefoon2Red);
    EXPECT_EQ(w.Frame1, expected.Frame1);
    EXPECT_EQ(w.Frame2, expected.Frame2);
    EXPECT_EQ(w.Frame3, expected.Frame3);
    EXPECT_EQ(w.lblVoortgang, expected.lblVoortgang);
    EXPECT_EQ(w.txtZoekRoepnaam, expected.txtZoekRoepnaam);
}

// GoogleTest accepts only letters, digits and underscores in these names, so "PA8NU " becomes
// PA8NU_. The results must stay unique, so two call signs may not differ merely in such
// characters.
std::string TestName(const ::testing::TestParamInfo<CallSignInfo>& info) {
    std::string name;
    // The cast is needed because isalnum() is undefined for negative char values.
    for (const char c : info.param.callSign) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Table, EveryCallSign, ::testing::ValuesIn(CallSigns()), TestName);

TEST(CallSignTable, HoldsEveryEndingOnceAndNamesAreUnique) {
    std::set<std::string> seen;
    for (const auto& info : CallSigns()) {
        EXPECT_TRUE(seen.insert(info.callSign).second) << info.callSign;
        EXPECT_FALSE(info.description.empty()) << info.callSign;
        EXPECT_LE(info.callSign.size(), 6u) << info.callSign;
        EXPECT_EQ(FindCallSign(info.callSign), &info);
    }
    for (const char* callSign :
         {"PA3XYZ", "PA0NIE", "PA0ERR", "PA0SIL", "PA1OLD", "PA1NEW", "PE1ALI", "PD0NON", "PA9OLD", "PA9NEW",
          "PA8OLD", "PA8NU ", "PA7OLD", "PA0QSL", "PA3EEE", "PA2NOP", "PA4AAA", "PA4BBB", "PA5AAA", "PA5BBB"}) {
        EXPECT_NE(FindCallSign(callSign), nullptr) << callSign;
    }
    EXPECT_EQ(FindCallSign("PA8NU"), nullptr);
}

TEST_F(SimulatorPages, RegistryValuesStandAtTheirDistancesBehindTheMarkers) {
    const std::string page = registry("PA3XYZ");
    // Distances count from the marker's first character. "Vergunning" has 10, so 109 characters
    // lie between it and the value. If the marker were absent, its position 0 would make the cut
    // start at 119 and return unrelated text rather than fail.
    EXPECT_EQ(Mid(page, Plus(Find(page, "Vergunning"), 119), 1L), "A");
    // The marker has 15 characters, which leaves 100 before the date; "Datum einde" has 11 and,
    // with 111, leaves 100 as well.
    EXPECT_EQ(Mid(page, Plus(Find(page, "Datum verlening"), 115), 8L), "12-03-98");
    EXPECT_EQ(Mid(page, Plus(Find(page, "Datum einde"), 111), 8L), "31-12-08");
    EXPECT_EQ(*Find(page, "niet"), 0);
    EXPECT_EQ(*Find(page, "Object not found!"), 0);
}

TEST_F(SimulatorPages, OnlyTheNotRegisteredPageOfTheRegistrySaysNiet) {
    for (const auto& info : CallSigns()) {
        const std::string page = registry(info.callSign);
        const bool notRegistered = info.Frame1 == "Roepnaam komt niet voor bij EZ/AT.";
        // The word is searched in the whole page, so a registered call sign's page may not contain
        // it anywhere, not even inside a longer word.
        EXPECT_EQ(*Find(page, "niet") != 0, notRegistered) << info.callSign;
    }
    // Call signs are taken exactly as received.
    for (const char* unknown : {"pa3xyz", "PA8NU", "PA3XYZ ", "PA7N ", ""}) {
        EXPECT_NE(*Find(registry(unknown), "niet"), 0) << '"' << unknown << '"';
    }
}

TEST_F(SimulatorPages, RegistryFailureIsTheServersOwnNotFoundPage) {
    int status = 0;
    const std::string page = get("/callbook/cgi-bin/callboek.cgi?action=submit&taal=NL&roepnaam=PA0ERR", &status);
    // The failure shows in the status as well as in the body text.
    EXPECT_EQ(status, 404);
    EXPECT_NE(*Find(page, "Object not found!"), 0);
}

TEST_F(SimulatorPages, DatabaseRecordOfACallSignWithABlankHoldsItBeforeItsNameLabel) {
    const std::string page = database("PA8NU ");
    const auto callSign = Find(page, "PA8NU ");
    ASSERT_NE(*callSign, 0);
    // The search starts at the call sign, so a label standing earlier on the page is passed over.
    const auto naam = Find(callSign, page, "Naam:");
    ASSERT_NE(*naam, 0);
    // Starts at the value, 53 characters from the start of the label, so closing tags before it
    // don't count. With the label at 200 the value begins at 253, and a tag at 258 gives length 5,
    // "Klaas".
    const auto end = Find(Plus(naam, 53), page, "</font>");
    EXPECT_EQ(Mid(page, Plus(naam, 53), Minus(end, Plus(naam, 53))), "Klaas");
    // Without the blank the database knows nothing, and says so without
    // naming the call sign.
    EXPECT_EQ(*Find(database("PA8NU"), "PA8NU"), 0);
}

TEST_F(SimulatorPages, DatabaseWithoutARecordDoesNotNameTheCallSign) {
    for (const char* callSign : {"PA0NIE", "PZ9ZZZ", "pa3xyz"}) {
        // A page that repeated the unknown call sign would look like a record to a search for it.
        EXPECT_EQ(*Find(database(callSign), callSign), 0) << callSign;
    }
}

TEST_F(SimulatorPages, AliasDirectoryGivesAMailtoLinkOrSorryNo) {
    const std::string found = get("/cgi-bin/testalias?callsign=PE1ALI");
    EXPECT_EQ(*Find(found, "Sorry, no."), 0);
    const auto begin = Find(found, "PE1ALI");
    // Cuts from the first mention of the call sign to the end of the link's attribute, so nothing
    // before the link may name the call sign.
    EXPECT_EQ(Mid(found, begin, Minus(Find(begin, found, "\">"), begin)), "PE1ALI@satalias.example.org");
    EXPECT_NE(*Find(found, "mailto:PE1ALI@"), 0);
    EXPECT_NE(*Find(get("/cgi-bin/testalias?callsign=PA3XYZ"), "Sorry, no."), 0);
}

TEST_F(SimulatorPages, CallbookEntryWithoutTabEndsTheNameAtAddressAndHasNoTabAtAll) {
    httplib::Client client("127.0.0.1", simulator->port());
    auto plain = client.Post("/cgi-bin/clbk.cgi", "call=PA3XYZ", "application/x-www-form-urlencoded");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->body.find('\t'), std::string::npos);
    auto tab = client.Post("/cgi-bin/clbk.cgi", "call=PA1NEW", "application/x-www-form-urlencoded");
    ASSERT_TRUE(tab);
    const auto name = Plus(Find(tab->body, "Name"), 13);
    const auto end = Find(name, tab->body, "\t");
    ASSERT_NE(*end, 0);
    EXPECT_EQ(Mid(tab->body, name, Plus(Minus(end, name), -1)), "P. Jansen");
    EXPECT_LT(*end, *Find(tab->body, "Address"));
}

TEST_F(SimulatorPages, CallbookKeepsCharacterReferencesForTheProgramToDecode) {
    httplib::Client client("127.0.0.1", simulator->port());
    auto res = client.Post("/cgi-bin/clbk.cgi", "call=PA3EEE", "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    for (const char* reference : {"&#233;", "&#252;", "&#039;", "&#246;", "&#200;"}) {
        EXPECT_NE(res->body.find(reference), std::string::npos) << reference;
    }
    EXPECT_EQ(res->body.find('\xE9'), std::string::npos);
}

TEST_F(SimulatorPages, PhoneNumberStandsBeforeAnAddressMoreThan600CharactersIntoTheBlock) {
    std::string page =
        get("/wit/scripts/dtgi.dll/white?iname=J.W.%20de%20Vries&initials=&city=AMSTERDAM"
            "&street=K&region=0");
    const auto begin = Find(page, "<!-- BLOK UITGELEZEN WAARDEN  -->");
    const auto end = Find(begin, page, "<!-- EINDE BLOK UITGELEZEN WAARDEN -->");
    ASSERT_NE(*begin, 0);
    ASSERT_NE(*end, 0);
    // value() throws if the cut failed, so a missing block can't pass as an empty one.
    const std::string block = Mid(page, begin, Minus(end, begin)).value();
    const auto address = Find(block, "Kerkstraat 12");
    // The next search begins 600 characters before the address and fails if that falls below 1. An
    // address at 650 makes it start at 50.
    EXPECT_GT(*address, 600);
    const auto number = Find(Plus(address, -600), block, "number>");
    EXPECT_LT(*number, *address);
    // "number>" is 7 characters long, so the number starts right behind it.
    EXPECT_EQ(Mid(block, Plus(number, 7), 11L), "020-1234567");
}

TEST_F(SimulatorPages, PhoneDirectoryAnswersByTheNamePlaceAndStreetAsked) {
    const std::string target = "/wit/scripts/dtgi.dll/white?iname=J.W.%20de%20Vries&initials=&city=";
    EXPECT_NE(get(target + "AMSTERDAM&street=K&region=0").find("020-1234567"), std::string::npos);
    // An empty street doesn't narrow the search, whereas the other street letter below finds
    // nothing.
    EXPECT_NE(get(target + "AMSTERDAM&street=&region=0").find("020-1234567"), std::string::npos);
    // Each differs from the matching request in one point: the place, the street letter, or the
    // case of the place name.
    for (const char* other : {"UTRECHT&street=K", "AMSTERDAM&street=D", "amsterdam&street=K"}) {
        const std::string page = get(target + other + "&region=0");
        EXPECT_EQ(page.find("number>"), std::string::npos) << other;
        EXPECT_NE(page.find("Er zijn geen vermeldingen gevonden"), std::string::npos) << other;
    }
}

TEST_F(SimulatorPages, NewsHasATenCharacterTitleAndIsNoErrorPage) {
    int status = 0;
    const std::string news = get("/software/korvex/news.txt", &status);
    EXPECT_EQ(status, 200);
    // Guards the substr(10, 6) below, which throws when the text is shorter than 10 characters.
    ASSERT_GT(news.size(), 10u);
    EXPECT_EQ(news.substr(0, 10), "13-07-2004");
    EXPECT_NE(news.substr(0, 9), "<!DOCTYPE");
    // The text follows the date directly, with no line break between them, so the title has to be
    // split off by length.
    EXPECT_EQ(news.substr(10, 6), "Korvex");
}

TEST_F(SimulatorPages, UpdateDescriptionAnnouncesVersion1_0_23WithADownloadHere) {
    const std::string page = get("/software/korvex/korvexupd.txt");
    const auto pMIN = Find(page, "MIN="), pMAJ = Find(page, "MAJ="), pTXT = Find(page, "TXT=");
    const auto pMINUPD = Find(page, "MINUPD"), pMAJUPD = Find(page, "MAJUPD");
    const auto pURL = Find(page, "URL="), pEOF = Find(page, "EOF");
    const auto value = [&](auto marker, long skip, auto next) {
        return Mid(page, Plus(marker, skip), Plus(Minus(next, marker), -skip));
    };
    EXPECT_EQ(value(pMIN, 4, pMAJ), "23");
    EXPECT_EQ(value(pMAJ, 4, pTXT), "1");
    const auto text1 = value(pTXT, 4, pMINUPD), text2 = value(pMINUPD, 7, pMAJUPD), text3 = value(pMAJUPD, 7, pURL);
    ASSERT_TRUE(text1 && text2 && text3);
    EXPECT_EQ(*text1 + *text2 + *text3,
              "Er is een nieuwe versie van Korvex: 1.0.23.\r\n\r\n"
              "Verbeterd: het zoeken bij VERON en bij de Telefoongids.\r\n\r\n"
              "Wil je de nieuwe versie nu ophalen?");
    const std::string url = value(pURL, 4, pEOF).value();
    const std::string prefix = "http://" + simulator->host();
    ASSERT_EQ(url, prefix + "/software/korvex/korvex-1.0.23.tar.gz");

    int status = 0;
    const std::string archive = get(url.substr(prefix.size()), &status);
    EXPECT_EQ(status, 200);
    ASSERT_GE(archive.size(), 2u);
    EXPECT_EQ(archive.substr(0, 2), "\x1F\x8B");  // gzip
}

TEST_F(SimulatorPages, HomePageListsEveryCallSign) {
    int status = 0;
    const std::string page = get("/", &status);
    EXPECT_EQ(status, 200);
    for (const auto& info : CallSigns()) {
        // The enclosing tags make the match exact: "PA8NU " has to be listed with its blank, and a
        // longer call sign can't stand in for a shorter one.
        EXPECT_NE(page.find("<tt>" + info.callSign + "</tt>"), std::string::npos) << info.callSign;
    }
}

}  // namespace
}  // namespace korvex::simulator
