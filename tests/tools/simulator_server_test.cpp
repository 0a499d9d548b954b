// Routing, faults, the request record and log, and the sites.ini text of the
// sources simulator, seen by plain HTTP clients.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <cerrno>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/sites.hpp"
#include "tests/support/verbatim_request.hpp"
#include "tools/sources-simulator/percent_decoding.hpp"
#include "tools/sources-simulator/sources_simulator.hpp"

namespace korvex::simulator {
namespace {

// GoogleTest builds a new fixture object for each test, so a fault, delay or recorded request set
// up in one test does not reach the next. Tests that need a simulator which is not started, or
// whose record is off, use plain TEST with a simulator of their own.
class Simulator : public ::testing::Test {
protected:
    void SetUp() override {
        // The record goes on before the server starts, so the first request of a test is already
        // kept. Without this line requests() would throw std::logic_error.
        simulator.setKeepRequests(true);
        simulator.start();
    }

    httplib::Client client(int readTimeoutMs = 5000) {
        httplib::Client c("127.0.0.1", simulator.port());
        c.set_connection_timeout(2, 0);
        // httplib takes seconds and microseconds apart: 300 ms becomes 0 s and 300000 µs, 5000 ms
        // becomes 5 s and 0 µs.
        c.set_read_timeout(readTimeoutMs / 1000, (readTimeoutMs % 1000) * 1000);
        return c;
    }

    SourcesSimulator simulator;
};

// What a raw client receives for a request: every byte until the server
// closes, and whether it closed (rather than the wait timing out).
struct RawAnswer {
    // Status line, headers and body together, unparsed. It stays empty when no connection was made
    // or the request could not be sent in full.
    std::string bytes;
    bool closed = false;
};

// Sends the request as it stands and reads until the server closes. When the socket, the
// connection or the send fails, the answer keeps closed = false, so a failure on this side is not
// taken for a server that hung up.
RawAnswer RawRequest(int port, const std::string& request) {
    RawAnswer answer;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return answer;
    // The limit applies to each recv, not to the whole exchange. A silent server makes recv return
    // -1 after five seconds with an errno other than ECONNRESET, which leaves closed false.
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // MSG_NOSIGNAL matters when the server closes while a large request is still being sent: send
    // then fails with an error instead of raising SIGPIPE, which would end the whole test program.
    // The length check rules out a request that went out in part.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        while (true) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                answer.bytes.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            // recv gives 0 for an orderly close. A server that closes with bytes of the request
            // still unread can cause a reset instead, so ECONNRESET counts as closed too. errno is
            // looked at just when n is negative.
            answer.closed = n == 0 || errno == ECONNRESET;
            break;
        }
    }
    close(fd);
    return answer;
}

// ---- Routing -------------------------------------------------------------

struct RouteCase {
    // Becomes the last part of the test's name, so it must be unique within the suite and hold no
    // blanks or punctuation.
    const char* name;
    const char* method;
    const char* target;
    const char* body;
    // The status and the source are checked apart, because a 404 may still belong to a known
    // source.
    int status;
    Source source;
    const char* holds;  // a text the answer holds
};

// GoogleTest finds this overload by the argument's type and uses it in its messages, so a failing
// case shows up as "GET /" and not as a dump of the struct's bytes.
void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.method << " " << c.target; }

// Simulator brings the started server and WithParamInterface brings GetParam(), so each case runs
// against a fresh server with an empty record.
class Routing : public Simulator, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(Routing, AnswersEachPathAndRecordsItsSource) {
    const RouteCase& c = GetParam();
    const auto res = korvex::testing::VerbatimRequest(simulator.port(), c.method, c.target, c.body);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    EXPECT_NE(res->body.find(c.holds), std::string::npos) << res->body;
    const auto requests = simulator.requests();
    // Asserted, not expected: the lines below index the first element, which does not exist when
    // nothing was recorded.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].source, c.source);
    EXPECT_EQ(requests[0].method, c.method);
}

// Several cases differ from a neighbour in one detail that must change the outcome. Without its
// fixed keys the registry's path gives 404 but still counts as Ezat, while one slash less in the
// database's path, or GET in place of POST for the callbook, makes it Source::Other. PA8NU has an
// entry just with the encoded blank behind it, and a "+" in the directory's query does not stand
// for a blank.
INSTANTIATE_TEST_SUITE_P(
    Endpoints, Routing,
    ::testing::Values(
        RouteCase{"Registry", "GET", "/callbook/cgi-bin/callboek.cgi?action=submit&taal=NL&roepnaam=PA3XYZ", "", 200,
                  Source::Ezat, "Datum verlening"},
        RouteCase{"RegistryWithoutItsFixedKeys", "GET", "/callbook/cgi-bin/callboek.cgi?roepnaam=PA3XYZ", "", 404,
                  Source::Ezat, "Not Found"},
        RouteCase{"DatabaseDoubleSlash", "GET",
                  "/cgi-bin//fse/free-search.cgi?template=free-search-detail.html&dbname=hamdb.txt"
                  "&action=searchdbdisplay&wordmatch-keywords=yes&keywords=PA3XYZ",
                  "", 200, Source::Kadolt, "Jan-Willem"},
        RouteCase{"DatabaseSingleSlashIsUnknown", "GET",
                  "/cgi-bin/fse/free-search.cgi?template=free-search-detail.html&dbname=hamdb.txt"
                  "&action=searchdbdisplay&wordmatch-keywords=yes&keywords=PA3XYZ",
                  "", 404, Source::Other, "Not Found"},
        RouteCase{"Alias", "GET", "/cgi-bin/testalias?callsign=PE1ALI", "", 200, Source::Satalias, "mailto:PE1ALI@"},
        RouteCase{"CallbookPostWithEncodedBlank", "POST", "/cgi-bin/clbk.cgi", "call=PA8NU%20", 200, Source::Veron,
                  "Call sign:   PA8NU \n"},
        RouteCase{"CallbookWithoutTheBlankHasNoEntry", "POST", "/cgi-bin/clbk.cgi", "call=PA8NU", 200, Source::Veron,
                  "No entry"},
        RouteCase{"CallbookByGetIsUnknown", "GET", "/cgi-bin/clbk.cgi?call=PA3XYZ", "", 404, Source::Other,
                  "Not Found"},
        RouteCase{"PhoneDirectory", "GET",
                  "/wit/scripts/dtgi.dll/white?iname=J.W.%20de%20Vries&initials=&city=AMSTERDAM&street=K&region=0", "",
                  200, Source::Telefoongids, "class=number>020-1234567"},
        RouteCase{"PhoneDirectoryPlusIsNoBlank", "GET",
                  "/wit/scripts/dtgi.dll/white?iname=J.W.+de+Vries&initials=&city=AMSTERDAM&street=K&region=0", "", 200,
                  Source::Telefoongids, "Er zijn geen vermeldingen gevonden"},
        RouteCase{"PhoneDirectoryEncodedBytes", "GET",
                  "/wit/scripts/dtgi.dll/white?iname=Jos%E9%20%26%23200%3B.%20M%FCller&initials="
                  "&city=%27S-GRAVENHAGE&street=%27&region=0",
                  "", 200, Source::Telefoongids, "class=number>070-3123456"},
        RouteCase{"News", "GET", "/software/korvex/news.txt", "", 200, Source::Mervik, "13-07-2004"},
        RouteCase{"UpdateDescription", "GET", "/software/korvex/korvexupd.txt", "", 200, Source::Mervik, "MIN=23"},
        RouteCase{"Download", "GET", "/software/korvex/korvex-1.0.23.tar.gz", "", 200, Source::Mervik, "\x1F\x8B"},
        RouteCase{"DownloadOfANewMajor", "GET", "/software/korvex/korvex-2.0.0.tar.gz", "", 200, Source::Mervik,
                  "\x1F\x8B"},
        RouteCase{"HomePage", "GET", "/", "", 200, Source::Vrza, "Bronnensimulator"},
        RouteCase{"UnknownPath", "GET", "/software/korvex/korvex-9.9.9.tar.gz", "", 404, Source::Other, "Not Found"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PercentDecoding, DecodesByteByByteAndLeavesEverythingElse) {
    EXPECT_EQ(PercentDecode("PA8NU%20"), "PA8NU ");
    // Upper and lower case hex digits both count. The result is single bytes, é as E9 and ü as FC,
    // and not UTF-8, where each would take two.
    EXPECT_EQ(PercentDecode("Jos%E9%20M%fcller"), "Jos\xE9 M\xFCller");
    EXPECT_EQ(PercentDecode("a+b"), "a+b");
    EXPECT_EQ(PercentDecode("100%"), "100%");
    // An escape cut off by the end of the text stays as it is, so decoding must not look past the
    // last character.
    EXPECT_EQ(PercentDecode("%2"), "%2");
    // "%G" is no escape and stays. In "%%41" the first "%" is followed by "%", no hex digit, so it
    // stays alone, and decoding resumes at the next character, where "%41" gives "A".
    EXPECT_EQ(PercentDecode("%G1%%41"), "%G1%A");
    // The length is given because a plain literal would end at the zero byte and compare as empty.
    // The decoded zero must stay inside the string as an ordinary byte.
    EXPECT_EQ(PercentDecode("%00x"), std::string("\0x", 2));
}

TEST(PercentDecoding, FormValuesAreDecodedAndTheFirstOfARepeatedKeyCounts) {
    // The last pair shows the order of work: split at "&" and "=" first, decode afterwards.
    // "a%3Db=c%26d" then gives key "a=b" and value "c&d"; decoded first it would read "a=b=c&d"
    // and fall apart into other pairs. A key without "=" is present with an empty value.
    const auto form = ParseForm("call=PA3XYZ&call=PA0NIE&empty=&bare&city=%27S-GRAVENHAGE&a%3Db=c%26d");
    EXPECT_EQ(form.at("call"), "PA3XYZ");
    EXPECT_EQ(form.at("empty"), "");
    EXPECT_EQ(form.at("bare"), "");
    EXPECT_EQ(form.at("city"), "'S-GRAVENHAGE");
    EXPECT_EQ(form.at("a=b"), "c&d");
}

TEST_F(Simulator, RecordsEveryRequestAsReceived) {
    auto http = client();
    ASSERT_TRUE(korvex::testing::VerbatimRequest(simulator.port(), "GET", "/cgi-bin/testalias?callsign=PA8NU%20"));
    httplib::Headers headers{{"User-Agent", "Mozilla/4.0 (compatible;MSIE 6.0; Windows NT 5.1)"}};
    ASSERT_TRUE(http.Post("/cgi-bin/clbk.cgi", headers, "call=PA3XYZ", "application/x-www-form-urlencoded"));
    const auto requests = simulator.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].source, Source::Satalias);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/cgi-bin/testalias");
    // The query is kept without its "?" and still encoded, so a test can tell "%20" from a blank
    // or a "+" that the client sent.
    EXPECT_EQ(requests[0].query, "callsign=PA8NU%20");
    EXPECT_EQ(requests[0].body, "");
    EXPECT_EQ(requests[1].source, Source::Veron);
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].path, "/cgi-bin/clbk.cgi");
    EXPECT_EQ(requests[1].query, "");
    EXPECT_EQ(requests[1].body, "call=PA3XYZ");
    EXPECT_EQ(requests[1].userAgent, "Mozilla/4.0 (compatible;MSIE 6.0; Windows NT 5.1)");

    simulator.clearRequests();
    EXPECT_TRUE(simulator.requests().empty());
}

TEST(SimulatorRecord, KeepsRequestsOnlyWhileTheRecordIsOn) {
    // A simulator of its own, since the fixture would already have turned the record on.
    SourcesSimulator simulator;
    simulator.start();
    httplib::Client http("127.0.0.1", simulator.port());
    ASSERT_TRUE(http.Get("/"));
    // An exception, not an empty list, so a test that forgets setKeepRequests fails at once and
    // does not conclude that no request came in.
    EXPECT_THROW(simulator.requests(), std::logic_error) << "off unless turned on";

    simulator.setKeepRequests(true);
    ASSERT_TRUE(http.Get("/cgi-bin/testalias?callsign=PE1ALI"));
    const auto kept = simulator.requests();
    // One, not two: the request for "/" came while the record was off and is not added afterwards.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].source, Source::Satalias);

    simulator.setKeepRequests(false);
    // Turned on again because requests() throws while the record is off, so the emptied list could
    // not be looked at otherwise.
    simulator.setKeepRequests(true);
    EXPECT_TRUE(simulator.requests().empty()) << "turning the record off drops what it held";
}

// ---- Faults --------------------------------------------------------------

TEST_F(Simulator, EmptyBodyIsA200WithoutBytes) {
    simulator.setFault(Source::Kadolt, Fault::EmptyBody);
    auto res = client().Get(
        "/cgi-bin//fse/free-search.cgi?template=free-search-detail.html&dbname=hamdb.txt"
        "&action=searchdbdisplay&wordmatch-keywords=yes&keywords=PA3XYZ");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, "");
    // The explicit length of 0 makes this a complete answer that happens to be empty, which a
    // client can tell apart from a connection cut off early.
    EXPECT_EQ(res->get_header_value("Content-Length"), "0");
}

TEST_F(Simulator, CloseWithoutAnswerSendsNotOneByte) {
    simulator.setFault(Source::Veron, Fault::CloseWithoutAnswer);
    // httplib would report no more than a failed request, so raw bytes are needed to prove that
    // not even a status line was sent. The Content-Length of 11 is the length of "call=PA3XYZ"; a
    // larger number would leave the server waiting for the rest of the body.
    const RawAnswer raw = RawRequest(simulator.port(),
                                     "POST /cgi-bin/clbk.cgi HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                     "Content-Type: application/x-www-form-urlencoded\r\n"
                                     "Content-Length: 11\r\n\r\ncall=PA3XYZ");
    // Without this check an empty answer could also mean a server that stayed silent until the
    // five seconds of RawRequest ran out.
    EXPECT_TRUE(raw.closed);
    EXPECT_EQ(raw.bytes, "");

    auto res = client().Post("/cgi-bin/clbk.cgi", "call=PA3XYZ", "application/x-www-form-urlencoded");
    EXPECT_FALSE(res);
    // The other sources still answer, and the server goes on serving.
    auto other = client().Get("/cgi-bin/testalias?callsign=PE1ALI");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 200);
}

TEST_F(Simulator, SlowAnswerOutlastsAShortClientTimeOut) {
    simulator.setSlowAnswerDelayMs(3000);
    simulator.setFault(Source::Satalias, Fault::SlowAnswer);
    // The client gives up after 300 ms, a tenth of the 3000 ms delay, which leaves a wide margin
    // on a slow machine.
    auto res = client(300).Get("/cgi-bin/testalias?callsign=PE1ALI");
    ASSERT_FALSE(res);
    // Error::Read shows that the connection was made and the request sent, and that it was the
    // wait for the answer that failed.
    EXPECT_EQ(res.error(), httplib::Error::Read);
}

TEST_F(Simulator, SlowAnswerThenAnswersNormally) {
    simulator.setSlowAnswerDelayMs(100);
    simulator.setFault(Source::Satalias, Fault::SlowAnswer);
    auto res = client(5000).Get("/cgi-bin/testalias?callsign=PE1ALI");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_NE(res->body.find("mailto:PE1ALI@satalias.example.org"), std::string::npos);
}

// An answer held for ten minutes, and the page it is held on.
struct HeldAnswer {
    const char* name;
    // Called with the fixture's simulator after it has started, so it relies on settings that take
    // effect while the server runs.
    std::function<void(SourcesSimulator&)> hold;
    const char* target;
};

void PrintTo(const HeldAnswer& h, std::ostream* os) { *os << h.name; }

class StopWhileHolding : public Simulator, public ::testing::WithParamInterface<HeldAnswer> {};

// The order matters: the hold is set first, then a second thread asks for the page, and stop() is
// called once the request shows up in the record. That proves the server already has the request
// when it is stopped. The loop ends because a request is recorded while its answer is still held
// back.
TEST_P(StopWhileHolding, ReleasesTheWaitingAnswer) {
    GetParam().hold(simulator);
    std::thread waiting([port = simulator.port(), target = GetParam().target] {
        httplib::Client c("127.0.0.1", port);
        // As long as the hold itself, 600 s against 600000 ms, so it is stop() that ends the wait
        // and not an impatient client.
        c.set_read_timeout(600, 0);
        (void)c.Get(target);
    });
    while (simulator.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    simulator.stop();  // would wait ten minutes if the answer were not released
    // The thread must be joined before the test ends, since destroying a joinable std::thread
    // terminates the program.
    waiting.join();
    EXPECT_EQ(simulator.port(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Holds, StopWhileHolding,
    ::testing::Values(HeldAnswer{"SlowAnswer",
                                 [](SourcesSimulator& s) {
                                     s.setSlowAnswerDelayMs(600000);
                                     s.setFault(Source::Ezat, Fault::SlowAnswer);
                                 },
                                 "/callbook/cgi-bin/callboek.cgi?action=submit&taal=NL&roepnaam=PA3XYZ"},
                      HeldAnswer{"AnswerDelay", [](SourcesSimulator& s) { s.setAnswerDelayMs(600000); },
                                 "/cgi-bin/testalias?callsign=PE1ALI"},
                      HeldAnswer{"PacedDownload", [](SourcesSimulator& s) { s.setDownloadDurationMs(600000); },
                                 "/software/korvex/korvex-1.0.23.tar.gz"}),
    [](const auto& info) { return std::string(info.param.name); });

struct StatusFault {
    Fault fault;
    int status;
    const char* title;
};

void PrintTo(const StatusFault& f, std::ostream* os) { *os << FaultName(f.fault); }

class StatusFaults : public Simulator, public ::testing::WithParamInterface<StatusFault> {};

// The fault is set for two sources, one that serves a web page and one that serves plain text, to
// show that both get the same kind of status page.
TEST_P(StatusFaults, AnswerWithASmallStatusPageThatIsNoSourcePage) {
    simulator.setFault(Source::Ezat, GetParam().fault);
    simulator.setFault(Source::Mervik, GetParam().fault);
    auto http = client();
    auto registry = http.Get("/callbook/cgi-bin/callboek.cgi?action=submit&taal=NL&roepnaam=PA3XYZ");
    ASSERT_TRUE(registry);
    EXPECT_EQ(registry->status, GetParam().status);
    EXPECT_NE(registry->body.find(GetParam().title), std::string::npos);
    EXPECT_EQ(registry->body.find("Object not found!"), std::string::npos);
    EXPECT_EQ(registry->body.find("Vergunning"), std::string::npos);
    auto news = http.Get("/software/korvex/news.txt");
    ASSERT_TRUE(news);
    EXPECT_EQ(news->status, GetParam().status);
    // The news is normally plain text that begins with a date, so an HTML doctype here proves that
    // the status page took its place.
    EXPECT_EQ(news->body.substr(0, 9), "<!DOCTYPE");

    // Only the sources the fault was set for.
    auto alias = http.Get("/cgi-bin/testalias?callsign=PE1ALI");
    ASSERT_TRUE(alias);
    EXPECT_EQ(alias->status, 200);

    // Fault::None lifts the fault for this source while the server keeps running; the next request
    // gets the ordinary page again.
    simulator.setFault(Source::Ezat, Fault::None);
    auto again = http.Get("/callbook/cgi-bin/callboek.cgi?action=submit&taal=NL&roepnaam=PA3XYZ");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StatusFaults,
                         ::testing::Values(StatusFault{Fault::NotFound404, 404, "404 Not Found"},
                                           StatusFault{Fault::ServerError500, 500, "500 Internal Server Error"}),
                         [](const auto& info) { return "Status" + std::to_string(info.param.status); });

TEST_F(Simulator, HomePageTakesTheVrzaFault) {
    simulator.setFault(Source::Vrza, Fault::ServerError500);
    auto res = client().Get("/");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 500);
    // Source::Other collects requests for unknown paths and has no page that could fail, so a
    // fault for it is refused.
    EXPECT_THROW(simulator.setFault(Source::Other, Fault::EmptyBody), std::invalid_argument);
}

TEST(FaultNames, RoundTripAndRejectUnknownNames) {
    // Both lists are written out by hand, so a new source or fault must be added here to be
    // covered. Source::Other is left out on purpose: its name "-" appears in the log but is not
    // accepted as input, as the check below shows.
    for (const Source source : {Source::Ezat, Source::Kadolt, Source::Satalias, Source::Veron, Source::Telefoongids,
                                Source::Mervik, Source::Vrza}) {
        EXPECT_EQ(SourceFromName(SourceName(source)), source);
    }
    for (const Fault fault : {Fault::None, Fault::EmptyBody, Fault::CloseWithoutAnswer, Fault::SlowAnswer,
                              Fault::NotFound404, Fault::ServerError500}) {
        EXPECT_EQ(FaultFromName(FaultName(fault)), fault);
    }
    EXPECT_EQ(SourceFromName("-"), std::nullopt);
    // Names are case-sensitive; "ezat" is the spelling that the log test expects.
    EXPECT_EQ(SourceFromName("EZAT"), std::nullopt);
    EXPECT_EQ(FaultFromName("timeout"), std::nullopt);
}

// ---- The maker's files -----------------------------------------------------

TEST_F(Simulator, ServesTheChosenVersionsOfTheMakersFiles) {
    auto http = client();
    auto update = http.Get("/software/korvex/korvexupd.txt");
    auto news = http.Get("/software/korvex/news.txt");
    ASSERT_TRUE(update && news);
    EXPECT_NE(update->body.find("MIN=23MAJ=1TXT="), std::string::npos);  // the default: 1.0.23
    EXPECT_EQ(news->body.substr(0, 10), "13-07-2004");

    simulator.setUpdateDescription("major");
    simulator.setNews("sixteen");
    // The same server is asked again without a restart, so a newly chosen version applies from the
    // next request on.
    update = http.Get("/software/korvex/korvexupd.txt");
    news = http.Get("/software/korvex/news.txt");
    ASSERT_TRUE(update && news);
    EXPECT_NE(update->body.find("MIN=0MAJ=2TXT="), std::string::npos);
    // The address holds the simulator's own host and port, so a client that follows it downloads
    // from this simulator. "EOF" follows directly, without a separator.
    EXPECT_NE(update->body.find("URL=http://" + simulator.host() + "/software/korvex/korvex-2.0.0.tar.gzEOF"),
              std::string::npos);
    EXPECT_EQ(news->body, "14-07-2004Hallo!");

    simulator.setNews("empty");
    news = http.Get("/software/korvex/news.txt");
    ASSERT_TRUE(news);
    // The "empty" version is an ordinary 200 without bytes, chosen by its name. An empty name is
    // something else and is refused below.
    EXPECT_EQ(news->status, 200);
    EXPECT_EQ(news->body, "");

    EXPECT_THROW(simulator.setUpdateDescription("nieuwer"), std::invalid_argument);
    EXPECT_THROW(simulator.setNews(""), std::invalid_argument);
    // A refused name changes nothing: the description is still "major", chosen earlier, and not
    // the default.
    EXPECT_NE(http.Get("/software/korvex/korvexupd.txt")->body.find("MAJ=2"), std::string::npos);
}

TEST_F(Simulator, ServesTheMakersLongTextsAndADownloadNamedInMarkup) {
    auto http = client();
    simulator.setNews("huge");
    simulator.setUpdateDescription("huge");
    const auto news = http.Get("/software/korvex/news.txt");
    const auto update = http.Get("/software/korvex/korvexupd.txt");
    ASSERT_TRUE(news && update);
    // One byte short of 16 MiB, which is 16777215 bytes.
    EXPECT_EQ(news->body.size(), 16u * 1024 * 1024 - 1);
    EXPECT_EQ(news->body.substr(0, 10), "24-12-2026");
    EXPECT_LE(update->body.size(), 16u * 1024 * 1024);
    EXPECT_GT(update->body.size(), 15u * 1024 * 1024);
    const std::string end = "URL=http://" + simulator.host() + "/software/korvex/korvex-1.0.23.tar.gzEOF\r\n";
    // Compares the tail, so that a text of this size is shown to arrive whole, with its URL and
    // end mark intact behind the long part.
    EXPECT_EQ(update->body.substr(update->body.size() - end.size()), end);

    simulator.setUpdateDescription("markup-name");
    const auto offer = http.Get("/software/korvex/korvexupd.txt");
    ASSERT_TRUE(offer);
    // Decoded this reads "<h1><font color=red>Virus gevonden!</font></h1>.zip". The "%2F" would
    // become a slash and split the path, so the name stays encoded both in the offer and in the
    // request for the download.
    const std::string name = "%3Ch1%3E%3Cfont%20color%3Dred%3EVirus%20gevonden!%3C%2Ffont%3E%3C%2Fh1%3E.zip";
    EXPECT_NE(offer->body.find("URL=http://" + simulator.host() + "/software/korvex/" + name + "EOF"),
              std::string::npos);
    const auto download = http.Get(("/software/korvex/" + name).c_str());
    ASSERT_TRUE(download);
    EXPECT_EQ(download->status, 200);
    EXPECT_EQ(download->body, http.Get("/software/korvex/korvex-1.0.23.tar.gz")->body);
}

TEST(MakerFiles, EveryVersionHasAUniqueNameAndADescription) {
    for (const auto* files : {&UpdateDescriptions(), &NewsBulletins()}) {
        ASSERT_FALSE(files->empty());
        for (std::size_t i = 0; i < files->size(); ++i) {
            EXPECT_FALSE((*files)[i].description.empty()) << (*files)[i].name;
            // Starting at i + 1 compares each pair once. The names have to differ because
            // setUpdateDescription and setNews choose a version by name.
            for (std::size_t j = i + 1; j < files->size(); ++j) EXPECT_NE((*files)[i].name, (*files)[j].name);
        }
    }
    EXPECT_EQ(UpdateDescriptions().front().name, "revision");
    EXPECT_EQ(NewsBulletins().front().name, "demo");
}

TEST_F(Simulator, APacedDownloadAnnouncesItsLengthAndComesInPieces) {
    simulator.setDownloadDurationMs(400);
    std::vector<std::size_t> pieces;
    std::string body;
    std::string length;
    auto res = client().Get(
        "/software/korvex/korvex-1.0.23.tar.gz",
        [&](const httplib::Response& response) {
            // httplib calls this handler when the headers are in and before the first piece of the
            // body, so the length is known while the download still runs. Returning false here or
            // in the receiver below would cancel the request.
            length = response.get_header_value("Content-Length");
            return true;
        },
        [&](const char* data, std::size_t size) {
            pieces.push_back(size);
            body.append(data, size);
            return true;
        });
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(length, std::to_string(body.size()));
    EXPECT_EQ(body.substr(0, 2), "\x1F\x8B");
    // A lower bound, because how the bytes are grouped into pieces on arrival also depends on the
    // network and on the client's buffer.
    EXPECT_GE(pieces.size(), 5u);
    EXPECT_THROW(simulator.setDownloadDurationMs(-1), std::invalid_argument);
}

// ---- Log -----------------------------------------------------------------

TEST_F(Simulator, LogsOneLinePerRequest) {
    std::mutex mutex;
    std::vector<std::string> lines;
    simulator.setLog([&](const std::string& line) {
        // The callback runs on a thread of the server while the test's own thread waits for its
        // answer, hence the lock around the shared lines.
        std::lock_guard lock(mutex);
        lines.push_back(line);
    });
    simulator.setFault(Source::Telefoongids, Fault::CloseWithoutAnswer);
    auto http = client();
    ASSERT_TRUE(korvex::testing::VerbatimRequest(
        simulator.port(), "GET", "/callbook/cgi-bin/callboek.cgi?action=submit&taal=NL&roepnaam=PA8NU%20"));
    ASSERT_TRUE(http.Post("/cgi-bin/clbk.cgi", "call=PA3XYZ", "application/x-www-form-urlencoded"));
    ASSERT_TRUE(http.Get("/nergens"));
    EXPECT_FALSE(http.Get("/wit/scripts/dtgi.dll/white?iname=x&initials=&city=y&street=z&region=0"));
    ASSERT_TRUE(http.Post("/cgi-bin/clbk.cgi", "call=A%0D%0AB\r\nC", "application/x-www-form-urlencoded"));

    std::lock_guard lock(mutex);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "GET ezat /callbook/cgi-bin/callboek.cgi?action=submit&taal=NL&roepnaam=PA8NU%20 200");
    EXPECT_EQ(lines[1], "POST veron /cgi-bin/clbk.cgi call=PA3XYZ 200");
    EXPECT_EQ(lines[2], "GET - /nergens 404");
    // With no answer sent there is no status to log, so "-" stands in its place, followed by the
    // fault's description.
    EXPECT_EQ(lines[3],
              "GET telefoongids /wit/scripts/dtgi.dll/white?iname=x&initials=&city=y&street=z&region=0 - "
              "(storing: verbinding verbroken zonder antwoord)");
    EXPECT_EQ(lines[4], "POST veron /cgi-bin/clbk.cgi call=A%0D%0AB??C 200");
}

// ---- Bounds of a request ---------------------------------------------------

// A request to the callbook of exactly size bytes, its body filled up.
std::string CallbookRequestOf(std::size_t size, bool closes) {
    // Builds the header lines for a body of the given length. Their size is not constant: it grows
    // with the number of digits in Content-Length.
    const auto head = [closes](std::size_t body) {
        return std::string("POST /cgi-bin/clbk.cgi HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n") +
               (closes ? "Connection: close\r\n" : "") + "Content-Length: " + std::to_string(body) + "\r\n\r\n";
    };
    // A first guess, corrected by the loop below until head and body add up to size. For size 1000
    // with closes false, the head for 1000 takes 100 bytes, so body becomes 900; the head for 900
    // takes 99, one byte short in total, so body becomes 901, and 99 + 901 is 1000.
    std::size_t body = size - head(size).size();
    while (head(body).size() + body != size) body = size - head(body).size();
    // 14 is the length of "call=PA3XYZ&x=". The body must be at least that long, or the unsigned
    // subtraction would wrap around to a huge count.
    return head(body) + "call=PA3XYZ&x=" + std::string(body - 14, 'x');
}

// A request whose header lines, each of them short, come to more than the
// bound.
std::string HeadPastTheBound() {
    // Each filler line takes 1012 bytes, so the head passes the bound by at most that much, and no
    // single line is long enough to be refused for its own length.
    std::string head = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    while (head.size() <= kMaxRequestBytes) head += "X-Filler: " + std::string(1000, 'h') + "\r\n";
    return head + "Connection: close\r\n\r\n";
}

struct RequestBound {
    const char* name;
    std::string sent;  // on one connection
    int answered;      // answers with status 200
};

void PrintTo(const RequestBound& b, std::ostream* os) { *os << b.name; }

class RequestBounds : public Simulator, public ::testing::WithParamInterface<RequestBound> {};

TEST_P(RequestBounds, EachRequestMaySendUpToTheBoundAndNoMore) {
    const RawAnswer raw = RawRequest(simulator.port(), GetParam().sent);
    int answered = 0;
    // Moving one position past each match keeps the search from finding the same status line
    // again; it ends when find returns npos. Answers with another status, such as a refusal, are
    // not counted.
    for (std::size_t at = 0; (at = raw.bytes.find("HTTP/1.1 200 ", at)) != std::string::npos; ++at) ++answered;
    EXPECT_EQ(answered, GetParam().answered) << raw.bytes.substr(0, 200);
    EXPECT_TRUE(raw.closed);
    // A request that is too large is refused before it reaches the record.
    EXPECT_EQ(static_cast<int>(simulator.requests().size()), GetParam().answered);
}

// The third case sends twice the bound over one connection and expects two answers, which shows
// that the bound applies to each request and is not a total for the connection. Its first request
// leaves out "Connection: close", or the second would go unanswered.
INSTANTIATE_TEST_SUITE_P(
    Sizes, RequestBounds,
    ::testing::Values(RequestBound{"ExactlyTheBound", CallbookRequestOf(kMaxRequestBytes, true), 1},
                      RequestBound{"OneByteOverTheBound", CallbookRequestOf(kMaxRequestBytes + 1, true), 0},
                      RequestBound{
                          "TwoOfTheBoundOnOneConnection",
                          CallbookRequestOf(kMaxRequestBytes, false) + CallbookRequestOf(kMaxRequestBytes, true), 2},
                      RequestBound{"HeaderLinesPastTheBound", HeadPastTheBound(), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Simulator, AnswersARequestForPartsOfAPageWithTheWholePage) {
    auto http = client();
    const auto whole = http.Get("/");
    ASSERT_TRUE(whole);
    for (const char* range : {"bytes=0-9", "bytes=0-9,20-29,0-"}) {
        const auto parts = http.Get("/", {{"Range", range}});
        ASSERT_TRUE(parts) << range;
        // A server that honoured the Range header would answer 206 with part of the page. The
        // second value asks for several ranges, one of which overlaps the others.
        EXPECT_EQ(parts->status, 200) << range;
        EXPECT_EQ(parts->body, whole->body) << range;
    }
}

// ---- Connections and delay -----------------------------------------------

// The answers a raw client gets for two requests written one after the
// other on one connection, each read to the end of its Content-Length.
std::vector<RawAnswer> TwoRequestsOnOneConnection(int port) {
    // HTTP/1.1 keeps a connection open unless told otherwise, so without a Connection header it is
    // the server that decides whether the second request can follow.
    const std::string request = "GET /cgi-bin/testalias?callsign=PE1ALI HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    std::vector<RawAnswer> answers;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return answers;
    }
    for (int i = 0; i < 2; ++i) {
        RawAnswer answer;
        // When the server has already closed, this send may fail and the result then holds one
        // answer instead of two.
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) break;
        // npos means that the length is not known yet, so the loop goes on reading until the
        // headers have told it.
        std::size_t want = std::string::npos;
        char buffer[4096];
        while (answer.bytes.size() < want) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                // Set just when the stream ends before the answer is complete. After a whole
                // answer the loop stops without a further recv, so closed stays false even if the
                // server closes next.
                answer.closed = n == 0 || errno == ECONNRESET;
                break;
            }
            answer.bytes.append(buffer, static_cast<std::size_t>(n));
            const std::size_t end = answer.bytes.find("\r\n\r\n");
            const std::size_t field = answer.bytes.find("Content-Length: ");
            // The total is the headers, the 4 bytes of the blank line's "\r\n\r\n" and the body:
            // with the headers ending at 120 and a length of 300, want is 424. 16 is the length of
            // "Content-Length: ". A match beyond the headers, or none at all, is ignored.
            if (end != std::string::npos && field < end) want = end + 4 + std::stoul(answer.bytes.substr(field + 16));
        }
        answers.push_back(answer);
    }
    close(fd);
    return answers;
}

bool IsWholeAliasPage(const RawAnswer& answer) {
    // rfind with position 0 can match just at the start, which makes it a test for a prefix.
    return answer.bytes.rfind("HTTP/1.1 200", 0) == 0 &&
           answer.bytes.find("mailto:PE1ALI@satalias.example.org") != std::string::npos;
}

TEST_F(Simulator, KeepsAConnectionOpenForTheNextRequest) {
    const auto answers = TwoRequestsOnOneConnection(simulator.port());
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(IsWholeAliasPage(answers[0])) << answers[0].bytes;
    EXPECT_TRUE(IsWholeAliasPage(answers[1])) << answers[1].bytes;
    EXPECT_EQ(answers[0].bytes.find("Connection: close"), std::string::npos);
    EXPECT_EQ(simulator.requests().size(), 2u);
}

TEST_F(Simulator, ClosesEachConnectionAfterItsAnswerWhenAsked) {
    // The setting is changed while the server is stopped. The new start may get another port, so
    // port() is asked again below. The record stays on through the restart, as the count at the
    // end relies on it.
    simulator.stop();
    simulator.setCloseAfterEachRequest(true);
    simulator.start();
    const auto answers = TwoRequestsOnOneConnection(simulator.port());
    ASSERT_FALSE(answers.empty());
    EXPECT_TRUE(IsWholeAliasPage(answers[0])) << answers[0].bytes;
    EXPECT_NE(answers[0].bytes.find("Connection: close"), std::string::npos);
    // Both outcomes are valid. The second send either fails, leaving one answer, or still succeeds
    // on a connection that is closing, and then nothing may come back but the close.
    if (answers.size() == 2) {
        EXPECT_EQ(answers[1].bytes, "");
        EXPECT_TRUE(answers[1].closed);
    }
    EXPECT_EQ(simulator.requests().size(), 1u);

    simulator.stop();
    simulator.setCloseAfterEachRequest(false);
    simulator.start();
    EXPECT_EQ(TwoRequestsOnOneConnection(simulator.port()).size(), 2u);
}

TEST_F(Simulator, AnswerDelayHoldsEveryAnswerFaultsIncluded) {
    simulator.setAnswerDelayMs(3000);
    simulator.setFault(Source::Veron, Fault::ServerError500);
    auto quick = client(300);
    EXPECT_FALSE(quick.Get("/cgi-bin/testalias?callsign=PE1ALI"));
    // This source has a fault set, so the failure shows that a status page is held back just like
    // an ordinary answer.
    EXPECT_FALSE(quick.Post("/cgi-bin/clbk.cgi", "call=PA3XYZ", "application/x-www-form-urlencoded"));

    simulator.setAnswerDelayMs(20);
    auto res = client().Post("/cgi-bin/clbk.cgi", "call=PA3XYZ", "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    // With a delay of 20 ms the answer arrives in time, and the fault set earlier still applies.
    EXPECT_EQ(res->status, 500);
    EXPECT_THROW(simulator.setAnswerDelayMs(-1), std::invalid_argument);
}

TEST(SimulatorLifeCycle, StopsWhileAClientKeepsAnIdleConnectionOpen) {
    SourcesSimulator simulator;
    simulator.start();
    httplib::Client client("127.0.0.1", simulator.port());
    // Makes the client leave its connection open after the answer, so the server still has a
    // connected client when stop() is called.
    client.set_keep_alive(true);
    ASSERT_TRUE(client.Get("/"));
    simulator.stop();  // the idle connection holds no serving thread for long
    EXPECT_EQ(simulator.port(), 0);
}

// ---- sites.ini and life cycle --------------------------------------------

TEST_F(Simulator, SitesIniPointsEverySiteHere) {
    // The text goes through the engine's own parser, so this checks that the engine accepts what
    // the simulator writes, not merely that the text looks right.
    const Sites sites = ParseSites(simulator.sitesIni(2), "sites.ini");
    for (const auto* host :
         {&sites.ezat, &sites.kadolt, &sites.satalias, &sites.veron, &sites.telefoongids, &sites.vrza, &sites.mervik}) {
        EXPECT_EQ(*host, simulator.host());
    }
    EXPECT_EQ(sites.timeoutSeconds, 2);
    // Without an argument the time-out is 15 seconds. The values 0 and 3601 below fall outside the
    // accepted range.
    EXPECT_EQ(ParseSites(simulator.sitesIni(), "sites.ini").timeoutSeconds, 15);
    EXPECT_THROW(simulator.sitesIni(0), std::invalid_argument);
    EXPECT_THROW(simulator.sitesIni(3601), std::invalid_argument);
}

TEST(SimulatorLifeCycle, StartsOnAGivenPortStopsAndStartsAgain) {
    SourcesSimulator simulator;
    EXPECT_EQ(simulator.port(), 0);
    // Before start there is no port that the text could point to.
    EXPECT_THROW(simulator.sitesIni(), std::logic_error);
    simulator.stop();  // not started: nothing to do

    const int port = simulator.start();
    EXPECT_GT(port, 0);
    EXPECT_EQ(simulator.host(), "127.0.0.1:" + std::to_string(port));
    // A second start is refused while the server runs and leaves it as it was: the stop below
    // works normally.
    EXPECT_THROW(simulator.start(), std::logic_error);
    simulator.stop();
    EXPECT_EQ(simulator.port(), 0);

    // The same port again, now asked for explicitly.
    EXPECT_EQ(simulator.start(port), port);
    httplib::Client client("127.0.0.1", port);
    auto res = client.Get("/");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);

    SourcesSimulator second;
    // The first simulator still listens on this port, so the failure comes from the system and not
    // from the argument. Port 70000 on the next line lies above 65535, the highest port there is,
    // and is rejected as an argument.
    EXPECT_THROW(second.start(port), std::runtime_error);
    EXPECT_THROW(second.start(70000), std::invalid_argument);
}

}  // namespace
}  // namespace korvex::simulator
