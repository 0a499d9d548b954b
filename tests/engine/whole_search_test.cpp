// Whole searches: the engine on two libcurl transfers against the sources
// simulator on 127.0.0.1, call signs typed into the search box key by key.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>

#include "engine/chain.hpp"
#include "engine/version.hpp"
#include "tests/support/fakes.hpp"
#include "tests/support/recording_relay.hpp"
#include "tools/sources-simulator/sources_simulator.hpp"
#include "transport/curl_transfer.hpp"

namespace korvex {
namespace {

using simulator::CallSignInfo;
using simulator::Fault;
using simulator::Source;
using simulator::SourcesSimulator;
using Clock = HeadlessEventLoop::Clock;

// A window on real transfers, pointed at a running simulator.
class RealWindow {
public:
    // Delegates to the constructor below with the simulator's own ini text, parsed as a sites.ini
    // would be. The same number of seconds goes into that text and into the options of both
    // transfers.
    RealWindow(const SourcesSimulator& sim, int timeoutSeconds)
        : RealWindow(ParseSites(sim.sitesIni(timeoutSeconds), "sites.ini"), timeoutSeconds) {}
    // Members are built in the order they are declared, not in the order of this list: sites_,
    // loop, the two transfers, dialogs, shell and then form, which is handed all the others.
    RealWindow(Sites sites, int timeoutSeconds)
        : sites_(std::move(sites)),
          inet1(loop, options(timeoutSeconds)),
          inet(loop, options(timeoutSeconds)),
          form(Ports{inet1, inet, loop, dialogs, shell}, sites_) {}

    // Types the call sign as a user would, then Enter unless the typing
    // already ran STARTZOEKEN; waits until no search runs.
    bool search(const Text& callSign, std::chrono::seconds limit = std::chrono::seconds(20)) {
        // The run count, compared again after typing, tells whether one of the keys already
        // started the search.
        const long before = form.startzoekenRuns;
        // The cast keeps a character above 127 from turning into a negative key code where char is
        // signed.
        for (const char c : callSign) TypeKey(form, static_cast<unsigned char>(c));
        if (form.startzoekenRuns == before) TypeKey(form, 13);
        // The deadline counts from the end of the typing. Callers assert the result, so a search
        // that hangs fails its test instead of blocking the run.
        return loop.runUntil([this] { return !form.searching(); }, Clock::now() + limit);
    }

    Weergave& w() { return form.weergave; }

    // Stricter than searching() alone: a timer left running, a square left visible or a menu item
    // left disabled also counts as a search that has not ended properly.
    bool ended() {
        return !form.searching() && w().lblVoortgang == "Zoeken gereed" && !w().Timer1Enabled && !w().Timer2Enabled &&
               !w().lblVoortgangIndicatorVisible && w().mnuKladblokEnabled;
    }

private:
    // Static, because it is called from the initializer list while the window is still being
    // built. The connect limit is fixed, and only the transfer limit follows the argument: 5
    // seconds become 5000 ms.
    static TransferOptions options(int timeoutSeconds) {
        TransferOptions options;
        options.connectTimeoutMs = 2000;
        options.transferTimeoutMs = timeoutSeconds * 1000;
        return options;
    }

    // Declared ahead of the public members so that it exists before form is built from it and goes
    // after form is gone. Moving it below form would break both.
    Sites sites_;

public:
    // Comes before the transfers, which are constructed on it. Destruction runs the other way, so
    // form goes first and the loop outlasts both transfers.
    HeadlessEventLoop loop;
    CurlTransfer inet1;
    CurlTransfer inet;
    testing::RecordingDialogs dialogs;
    testing::RecordingShell shell;
    Form form;
};

// GoogleTest builds a new fixture for each test, so faults, delays and kept requests never carry
// over from one test to the next.
class WholeSearch : public ::testing::Test {
protected:
    void SetUp() override {
        // Switched on before the start, so that no request can arrive unrecorded; several tests
        // read the list back through sim.requests().
        sim.setKeepRequests(true);
        sim.start(0);
    }
    SourcesSimulator sim;  // outlives the window: its transfers close first
};

// Call signs in a redirect cycle have a test of their own below. Those with a blank are left out
// because the call sign becomes the test's name, where GoogleTest allows no blank.
std::vector<CallSignInfo> EndingCallSigns() {
    std::vector<CallSignInfo> result;
    for (const auto& info : simulator::CallSigns()) {
        if (!info.cycle && info.callSign.find(' ') == std::string::npos) result.push_back(info);
    }
    return result;
}

}  // namespace
}  // namespace korvex

namespace korvex::simulator {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// CallSignInfo; that is why the enclosing namespaces are closed and reopened around it.
void PrintTo(const CallSignInfo& info, std::ostream* os) { *os << info.callSign; }
}  // namespace korvex::simulator

namespace korvex {
namespace {

class EveryEnding : public WholeSearch, public ::testing::WithParamInterface<CallSignInfo> {};

TEST_P(EveryEnding, ShowsTheRecordAndEndsTheSearch) {
    const CallSignInfo& expected = GetParam();
    RealWindow window(sim, 5);
    // An assertion, because the panels of a search that is still running would only add misleading
    // failures below.
    ASSERT_TRUE(window.search(expected.callSign));
    auto& w = window.w();

    EXPECT_EQ(w.lblRoepnaam2.get(), expected.lblRoepnaam2);
    EXPECT_EQ(w.lblMachtiging2.get(), expected.lblMachtiging2);
    EXPECT_EQ(w.lblBeginMachtiging2.get(), expected.lblBeginMachtiging2);
    EXPECT_EQ(w.lblEindeMachtiging2.get(), expected.lblEindeMachtiging2);
    EXPECT_EQ(w.lblVoornaam2.get(), expected.lblVoornaam2);
    EXPECT_EQ(w.lblEmail2.get(), expected.lblEmail2);
    EXPECT_EQ(w.lblHomepage2.get(), expected.lblHomepage2);
    EXPECT_EQ(w.lblAX252.get(), expected.lblAX252);
    EXPECT_EQ(w.lblNaam2.get(), expected.lblNaam2);
    EXPECT_EQ(w.lblAdres2.get(), expected.lblAdres2);
    EXPECT_EQ(w.lblWoonplaats2.get(), expected.lblWoonplaats2);
    EXPECT_EQ(w.lblLand2.get(), expected.lblLand2);
    EXPECT_EQ(w.lblRegio2.get(), expected.lblRegio2);
    EXPECT_EQ(w.lblTelefoon2.get(), expected.lblTelefoon2);
    // The colour has three cases: red where the record asks for it, black for any other text, and
    // unchecked when the label is empty and no colour can be seen.
    if (expected.lblTelefoon2Red) {
        EXPECT_EQ(w.lblTelefoon2ForeColor, ForeColor::Red);
    } else if (!expected.lblTelefoon2.empty()) {
        EXPECT_EQ(w.lblTelefoon2ForeColor, ForeColor::Black);
    }
    EXPECT_EQ(w.Frame1.get(), expected.Frame1);
    EXPECT_EQ(w.Frame2.get(), expected.Frame2);
    EXPECT_EQ(w.Frame3.get(), expected.Frame3);
    EXPECT_EQ(w.lblVoortgang.get(), expected.lblVoortgang);
    // The search box is part of the expected result too, since a search can leave text behind in
    // it.
    EXPECT_EQ(w.txtZoekRoepnaam.get(), expected.txtZoekRoepnaam);
    EXPECT_TRUE(window.ended());
    EXPECT_TRUE(window.dialogs.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Simulator, EveryEnding, ::testing::ValuesIn(EndingCallSigns()),
                         [](const auto& info) { return info.param.callSign; });

TEST_F(WholeSearch, SendsEachSourceItsRequest) {
    RealWindow window(sim, 5);
    // Typed in lower case on purpose: the queries below must carry PA3XYZ.
    ASSERT_TRUE(window.search("pa3xyz"));
    const auto requests = sim.requests();
    // The indexing below relies on exactly four entries, so a different count has to stop the test
    // here.
    ASSERT_EQ(requests.size(), 4u);  // the record has an e-mail address: no alias directory

    EXPECT_EQ(requests[0].source, Source::Ezat);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/callbook/cgi-bin/callboek.cgi");
    EXPECT_EQ(requests[0].query, "action=submit&taal=NL&roepnaam=PA3XYZ");

    EXPECT_EQ(requests[1].source, Source::Kadolt);
    EXPECT_EQ(requests[1].path, "/cgi-bin//fse/free-search.cgi");
    EXPECT_EQ(requests[1].query,
              "template=free-search-detail.html&dbname=hamdb.txt&action=searchdbdisplay"
              "&wordmatch-keywords=yes&keywords=PA3XYZ");

    EXPECT_EQ(requests[2].source, Source::Veron);
    EXPECT_EQ(requests[2].method, "POST");
    EXPECT_EQ(requests[2].path, "/cgi-bin/clbk.cgi");
    EXPECT_EQ(requests[2].body, "call=PA3XYZ");
    // This source gets a browser's user agent; the GET requests to the others carry Korvex and its
    // version, as Get() spells out further down.
    EXPECT_EQ(requests[2].userAgent, "Mozilla/4.0 (compatible;MSIE 6.0; Windows NT 5.1)");

    EXPECT_EQ(requests[3].source, Source::Telefoongids);
    EXPECT_EQ(requests[3].path, "/wit/scripts/dtgi.dll/white");
    // The name is percent-encoded, "J.W. de Vries" becoming "J.W.%20de%20Vries", while the street
    // is cut to one letter and the initials stay empty.
    EXPECT_EQ(requests[3].query, "iname=J.W.%20de%20Vries&initials=&city=AMSTERDAM&street=K&region=0");
}

TEST_F(WholeSearch, AReplacingCallSignOfFiveCharactersIsSearchedWithItsBlank) {
    RealWindow window(sim, 5);
    ASSERT_TRUE(window.search("PA8OLD"));
    // The five characters of PA8NU are filled up to six with a blank, and the form keeps that
    // blank in its current call sign.
    EXPECT_EQ(window.form.HuidigeRoepnaam, "PA8NU ");
    std::vector<std::string> registryQueries;
    for (const auto& r : sim.requests()) {
        if (r.source == Source::Ezat) registryQueries.push_back(r.query);
    }
    // Comparing the whole list also proves that each call sign is asked for once and in this
    // order. The blank reaches the server as %20.
    EXPECT_EQ(registryQueries, (std::vector<std::string>{"action=submit&taal=NL&roepnaam=PA8OLD",
                                                         "action=submit&taal=NL&roepnaam=PA8NU%20"}));
}

TEST_F(WholeSearch, RedirectCyclesEnd) {
    RealWindow window(sim, 5);
    // Both cycles run in the same window, so the second search also starts from whatever the first
    // one left behind.
    for (const Text callSign : {"PA4AAA", "PA5AAA"}) {
        // Without this the bound below would count the requests of both call signs together.
        sim.clearRequests();
        ASSERT_TRUE(window.search(callSign)) << callSign;
        EXPECT_TRUE(window.ended()) << callSign;
        // An upper bound rather than an exact count: what matters is that the cycle is cut off,
        // not at which request.
        EXPECT_LE(sim.requests().size(), 20u) << callSign;
    }
}

TEST_F(WholeSearch, TheSquareBlinksWhileTheCallbookAnswerIsAwaited) {
    // Long enough for the square to blink, yet well below the 5 second time-out, so the answer
    // still arrives and its name is shown.
    sim.setSlowAnswerDelayMs(1800);
    sim.setFault(Source::Veron, Fault::SlowAnswer);
    RealWindow window(sim, 5);
    int shown = 0;
    // Counts only the changes to visible. The subscription is held in a local so that it lasts
    // through the search, and it is released before the window it observes.
    const Subscription square = window.w().lblVoortgangIndicatorVisible.observe([&](bool on) { shown += on ? 1 : 0; });
    ASSERT_TRUE(window.search("PA3XYZ"));
    // The number of blinks depends on timing, so only the first one is required.
    EXPECT_GE(shown, 1);
    EXPECT_EQ(window.w().lblNaam2, "J.W. de Vries");
    EXPECT_TRUE(window.ended());
}

// One failing source and the text expected in its panel. Rows with both texts empty, such as those
// of Kadolt and Telefoongids, only check that the search ends.
struct FaultCase {
    Source source;
    Fault fault;
    // What the panel of the failing source shows afterwards ("" = unchecked).
    Text frame1, frame3;
    friend void PrintTo(const FaultCase& c, std::ostream* os) {
        *os << simulator::SourceName(c.source) << "=" << simulator::FaultName(c.fault);
    }
};

class FaultEnding : public WholeSearch, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultEnding, EveryFaultEndsTheSearch) {
    const FaultCase& c = GetParam();
    // Set for every case, but it matters for SlowAnswer: 2500 ms against a time-out of 1 second.
    sim.setSlowAnswerDelayMs(2500);
    sim.setFault(c.source, c.fault);
    RealWindow window(sim, 1);  // a slow answer runs past the time-out
    ASSERT_TRUE(window.search("PA3XYZ"));
    EXPECT_TRUE(window.ended());
    if (!c.frame1.empty()) {
        EXPECT_EQ(window.w().Frame1.get(), c.frame1);
    }
    if (!c.frame3.empty()) {
        EXPECT_EQ(window.w().Frame3.get(), c.frame3);
    }
}

// For Veron this text means that no answer came, while an empty, 404 or 500 answer gives "Geen
// vermelding gevonden". For Ezat an empty body already counts as a failed connection.
const Text kFoutInVerbinding = "Fout in verbinding";

INSTANTIATE_TEST_SUITE_P(Simulator, FaultEnding,
                         ::testing::Values(FaultCase{Source::Ezat, Fault::EmptyBody, kFoutInVerbinding, ""},
                                           FaultCase{Source::Ezat, Fault::CloseWithoutAnswer, kFoutInVerbinding, ""},
                                           FaultCase{Source::Ezat, Fault::SlowAnswer, kFoutInVerbinding, ""},
                                           FaultCase{Source::Ezat, Fault::NotFound404, "", ""},
                                           FaultCase{Source::Kadolt, Fault::EmptyBody, "", ""},
                                           FaultCase{Source::Kadolt, Fault::CloseWithoutAnswer, "", ""},
                                           FaultCase{Source::Kadolt, Fault::SlowAnswer, "", ""},
                                           FaultCase{Source::Kadolt, Fault::ServerError500, "", ""},
                                           FaultCase{Source::Veron, Fault::EmptyBody, "", "Geen vermelding gevonden"},
                                           FaultCase{Source::Veron, Fault::CloseWithoutAnswer, "", kFoutInVerbinding},
                                           FaultCase{Source::Veron, Fault::SlowAnswer, "", kFoutInVerbinding},
                                           FaultCase{Source::Veron, Fault::NotFound404, "", "Geen vermelding gevonden"},
                                           FaultCase{Source::Veron, Fault::ServerError500, "",
                                                     "Geen vermelding gevonden"},
                                           FaultCase{Source::Telefoongids, Fault::EmptyBody, "", ""},
                                           FaultCase{Source::Telefoongids, Fault::CloseWithoutAnswer, "", ""},
                                           FaultCase{Source::Telefoongids, Fault::SlowAnswer, "", ""},
                                           FaultCase{Source::Telefoongids, Fault::ServerError500, "", ""}),
                         [](const auto& info) {
                             // Builds names such as the source followed by "_http404". Each pair
                             // of source and fault may occur once in the table, since test names
                             // must be unique.
                             return simulator::SourceName(info.param.source) + "_" +
                                    (simulator::FaultName(info.param.fault) == "404" ? std::string("http404")
                                     : simulator::FaultName(info.param.fault) == "500"
                                         ? std::string("http500")
                                         : simulator::FaultName(info.param.fault));
                         });

// ---------------------------------------------------------------------------
// The requests of whole searches, byte for byte as they reach the server.

Text Get(const Text& target) {
    // The order and spelling of the headers matter, because whole requests are compared as
    // strings. The version comes from the program's own constant, so a new version needs no change
    // here.
    return "GET " + target + " HTTP/1.1\r\nHost: HOST\r\nUser-Agent: Korvex/" + version::kText +
           "\r\nAccept: */*\r\n\r\n";
}

// The length is counted over the encoded body: "call=PA3XYZ" gives 11 and "call=PA8NU%20" gives
// 13.
Text PostCall(const Text& callSign) {
    const Text body = "call=" + callSign;
    // The user-agent line is lower case with no blank after its colon, and it takes the place of
    // the Korvex one. Tidying it here would make the comparison fail.
    return "POST /cgi-bin/clbk.cgi HTTP/1.1\r\nHost: HOST\r\nAccept: */*\r\n"
           "user-agent:Mozilla/4.0 (compatible;MSIE 6.0; Windows NT 5.1)\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n" + body;
}

// The call sign is inserted as it stands, so a blank must already be written as %20; the same
// holds for Database and PostCall.
Text Registry(const Text& callSign) {
    return Get("/callbook/cgi-bin/callboek.cgi?action=submit&taal=NL&roepnaam=" + callSign);
}

Text Database(const Text& callSign) {
    return Get(
        "/cgi-bin//fse/free-search.cgi?template=free-search-detail.html&dbname=hamdb.txt"
        "&action=searchdbdisplay&wordmatch-keywords=yes&keywords=" +
        callSign);
}

struct RawSearchCase {
    const char* callSign;
    std::vector<Text> requests;  // "HOST" stands for the server's host and port
    friend void PrintTo(const RawSearchCase& c, std::ostream* os) { *os << c.callSign; }
};

class RawRequests : public WholeSearch, public ::testing::WithParamInterface<RawSearchCase> {};

TEST_P(RawRequests, AreSentByteForByte) {
    testing::RecordingRelay relay(sim.port());
    Sites sites = ParseSites(sim.sitesIni(5), "sites.ini");
    // All five sources lead to the one relay, so a single list holds every request in the order it
    // was sent.
    sites.ezat = sites.kadolt = sites.satalias = sites.veron = sites.telefoongids = relay.host();
    // Uses the constructor that takes Sites, since the simulator's own ini text would bypass the
    // relay. Declared after the relay, the window is also destroyed before it.
    RealWindow window(std::move(sites), 5);
    ASSERT_TRUE(window.search(GetParam().callSign));

    std::vector<Text> expected;
    for (Text request : GetParam().requests) {
        // The relay's address is known only at run time. Just the first "HOST" is replaced, so no
        // target may contain that word, and a request without it would make replace throw.
        request.replace(request.find("HOST"), 4, relay.host());
        expected.push_back(request);
    }
    // The server has read every request before it answered the last one.
    EXPECT_EQ(relay.requests(), expected);
}

Text PhoneDirectory(const Text& query) { return Get("/wit/scripts/dtgi.dll/white?" + query); }

// The cases differ in where the search turns. PE1ALI adds the alias directory. PA1OLD is replaced
// before the callbook is asked, so only PA1NEW is posted, whereas PA8OLD is replaced after its own
// post and all three sources are asked again. PA0NIE ends after the registry.
INSTANTIATE_TEST_SUITE_P(
    Simulator, RawRequests,
    ::testing::Values(
        RawSearchCase{"PA3XYZ",
                      {Registry("PA3XYZ"), Database("PA3XYZ"), PostCall("PA3XYZ"),
                       PhoneDirectory("iname=J.W.%20de%20Vries&initials=&city=AMSTERDAM&street=K&region=0")}},
        RawSearchCase{
            "PE1ALI",
            {Registry("PE1ALI"), Database("PE1ALI"), Get("/cgi-bin/testalias?callsign=PE1ALI"), PostCall("PE1ALI"),
             PhoneDirectory("iname=A.%20Alink&initials=&city=GRONINGEN&street=D&region=0")}},
        RawSearchCase{"PA1OLD",
                      {Registry("PA1OLD"), Database("PA1OLD"), Registry("PA1NEW"), Database("PA1NEW"),
                       PostCall("PA1NEW"), PhoneDirectory("iname=P.%20Jansen&initials=&city=DELFT&street=O&region=0")}},
        RawSearchCase{
            "PA8OLD",
            {Registry("PA8OLD"), Database("PA8OLD"), PostCall("PA8OLD"), Registry("PA8NU%20"), Database("PA8NU%20"),
             PostCall("PA8NU%20"), PhoneDirectory("iname=K.%20Visser&initials=&city=ZWOLLE&street=M&region=0")}},
        RawSearchCase{"PA0NIE", {Registry("PA0NIE")}}),
    [](const auto& info) { return std::string(info.param.callSign); });

TEST_F(WholeSearch, AStoppedSourceEndsTheSearchToo) {
    // Built while the simulator still runs, so the window holds the addresses of a server that
    // then goes away.
    RealWindow window(sim, 2);
    sim.stop();  // nothing listens any more: every request is refused
    ASSERT_TRUE(window.search("PA3XYZ"));
    EXPECT_TRUE(window.ended());
    EXPECT_EQ(window.w().Frame1, kFoutInVerbinding);
    EXPECT_EQ(window.w().Frame2, "Geen gegevens gevonden");
    EXPECT_EQ(window.w().Frame3, kFoutInVerbinding);
}

// The built-in hosts are placeholders under .invalid: a first run without a
// sites.ini fails every source as a host not found, without asking a
// resolver, and the search ends as it does when nothing answers.
TEST(WholeSearchOnThePlaceholders, EndsWithEverySourceFailed) {
    RealWindow window(Sites{}, 2);
    ASSERT_TRUE(window.search("PA3XYZ"));
    EXPECT_TRUE(window.ended());
    EXPECT_EQ(window.w().Frame1, kFoutInVerbinding);
    EXPECT_EQ(window.w().Frame2, "Geen gegevens gevonden");
    EXPECT_EQ(window.w().Frame3, kFoutInVerbinding);
    // With no source answering, the name has to stay empty.
    EXPECT_EQ(window.w().lblNaam2, "");
}

}  // namespace
}  // namespace korvex
