// Whole searches of korvex-lookup, run as a child process on its real
// transfers, against sources that misbehave in every way a server can: each
// search ends in bounded time and bounded memory, with a well-formed record
// that shows the failed fetches as failed fetches.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "codec/windows1252.hpp"
#include "tests/apps/hostile_answers.hpp"
#include "tests/apps/hostile_server.hpp"
#include "tests/support/fixture_pages.hpp"
#include "tests/support/process_status.hpp"

namespace korvex::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;
using Answer = HostileServer::Answer;
using Connection = HostileServer::Connection;
using Request = HostileServer::Request;

// The transfer time-out the searches run with.
constexpr int kTimeout = 2;
// Every search below ends within this many time-outs: it asks its sources
// one after the other, and at most four of them can wait out a time-out (a
// search that finds no name does not ask the phone directory); the rest is
// room for starting the tool.
constexpr int kEndsWithinTimeouts = 6;
// The most memory (peak resident set) a search may take whatever it is
// sent: answers are cut off at 16 MiB; without that, the bodies below take
// gigabytes.
constexpr long kMemoryLimitKiB = 256 * 1024;

// ---------------------------------------------------------------------------
// The tool as a child process.

struct Ran {
    int exitStatus = -1;  // -1 when it did not exit by itself
    int signal = 0;       // the signal that ended it, 0 for none
    std::string out, err;
    long peakRssKiB = 0;
    double seconds = 0;
};

// Runs the tool to its end (killed after two minutes), with its address
// space limited to addressSpace bytes when that is not 0.
Ran RunTool(const std::vector<std::string>& arguments, rlim_t addressSpace = 0) {
    Ran ran;
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return ran;
    std::vector<std::string> args = arguments;
    args.insert(args.begin(), KORVEX_LOOKUP_EXE);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (addressSpace != 0) {
            const rlimit limit{addressSpace, addressSpace};
            setrlimit(RLIMIT_AS, &limit);
        }
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    bool outOpen = true, errOpen = true;
    while ((outOpen || errOpen) && Clock::now() - start < std::chrono::minutes(2)) {
        pollfd p[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
        if (poll(p, 2, 100) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (p[i].revents == 0) continue;
            char buffer[65536];
            const ssize_t n = read(p[i].fd, buffer, sizeof buffer);
            if (n > 0) (i == 0 ? ran.out : ran.err).append(buffer, static_cast<std::size_t>(n));
            else (i == 0 ? outOpen : errOpen) = false;
        }
    }
    if (outOpen || errOpen) kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    ran.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ran.peakRssKiB = usage.ru_maxrss;
    if (WIFEXITED(status)) ran.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) ran.signal = WTERMSIG(status);
    close(out[0]);
    close(err[0]);
    return ran;
}

// A sites.ini for the server, in a file of its own.
std::string SitesFile(const HostileServer& server, const std::string& name, int timeoutSeconds = kTimeout) {
    const fs::path path =
        fs::path(::testing::TempDir()) / ("hostile-" + name + "-" + std::to_string(getpid()) + ".ini");
    std::ofstream(path, std::ios::binary) << server.sitesIni(timeoutSeconds);
    return path.string();
}

json RecordOf(const Ran& ran) {
    const std::size_t end = ran.out.find('\n');
    json record = json::parse(ran.out.substr(0, end), nullptr, false);
    EXPECT_TRUE(record.is_object()) << "no record: " << ran.out.substr(0, 200) << "\n" << ran.err;
    return record.is_object() ? record : json::object();
}

// ---------------------------------------------------------------------------
// What the sources can send.

Answer Raw(const std::string& bytes) {
    return [bytes](Connection& c, const Request&) { c.send(bytes); };
}

Answer Silence(const std::string& first) {
    return [first](Connection& c, const Request&) {
        c.send(first);
        while (c.pause(100)) {
        }
    };
}

// The answer of a page, one byte a second.
Answer Drip() {
    return [](Connection& c, const Request&) {
        const std::string answer = Head(200, "Content-Length: 5\r\n") + "hallo";
        for (const char byte : answer) {
            if (!c.send(std::string(1, byte)) || !c.pause(1000)) return;
        }
    };
}

Answer Redirect(const std::string& location) {
    return [location](Connection& c, const Request& r) {
        c.send(Head(302, "Location: " + (location.empty() ? r.target : location) + "\r\nContent-Length: 0\r\n"));
    };
}

// A body of size bytes, its length announced or not (then it ends where the
// connection closes); size 0 sends without end, in chunks.
Answer Body(std::size_t size, bool announced) {
    return [size, announced](Connection& c, const Request&) {
        const std::string block(65536, 'x');
        if (size == 0) {
            if (!c.send(Head(200, "Transfer-Encoding: chunked\r\n"))) return;
            const std::string chunk = "10000\r\n" + block + "\r\n";
            while (c.send(chunk)) {
            }
            return;
        }
        if (!c.send(Head(200, announced ? "Content-Length: " + std::to_string(size) + "\r\n" : ""))) return;
        for (std::size_t sent = 0; sent < size; sent += block.size()) {
            if (!c.send(block.substr(0, std::min(block.size(), size - sent)))) return;
        }
    };
}

// ---------------------------------------------------------------------------
// The cases.

// The record of a search in which every fetch failed.
const std::map<std::string, json> kAllFetchesFailed = {{"lblRoepnaam2", "PA3XYZ"},
                                                       {"Frame1", "Fout in verbinding"},
                                                       {"Frame2", "Geen gegevens gevonden"},
                                                       {"Frame3", "Fout in verbinding"},
                                                       {"lblMachtiging2", ""},
                                                       {"lblVoornaam2", ""},
                                                       {"lblNaam2", ""},
                                                       {"lblTelefoon2", ""},
                                                       {"Text1", "Text1"},
                                                       {"txtZoekRoepnaam", ""}};

struct HostileCase {
    const char* name;
    std::function<void(HostileServer&)> play;
    std::map<std::string, json> record;  // the fields checked, by key
    bool measureMemory = false;
    friend void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }
};

std::function<void(HostileServer&)> Everywhere(const Answer& answer) {
    return [answer](HostileServer& s) { s.answerAll(answer); };
}

const Text kAllBytes = [] {
    Text bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    return bytes;
}();

// No status line, a NUL and high bytes: what an HTTP/0.9 server or no
// HTTP server at all might send.
const char kGarbageBytes[] = "garbage\0\xFF\x80 no status line\r\n\r\n";
const std::string kGarbage(kGarbageBytes, sizeof kGarbageBytes - 1);

const std::vector<HostileCase> kCases = {
    // Below HTTP.
    {"Refused", [](HostileServer& s) { s.refuse(); }, kAllFetchesFailed},
    {"ClosedWithoutAnswer", Everywhere(Raw("")), kAllFetchesFailed},
    {"Reset", Everywhere([](Connection& c, const Request&) { c.reset(); }), kAllFetchesFailed},
    {"HeadersThenSilence", Everywhere(Silence(Head(200, "Content-Length: 100\r\n"))), kAllFetchesFailed},
    {"SilenceBeforeAnyByte", Everywhere(Silence("")), kAllFetchesFailed},
    {"OneByteASecond", Everywhere(Drip()), kAllFetchesFailed},
    {"BadChunkSize", Everywhere(Raw(Head(200, "Transfer-Encoding: chunked\r\n") + "zz\r\nhallo\r\n0\r\n\r\n")),
     kAllFetchesFailed},
    {"Http09Garbage", Everywhere(Raw(kGarbage)), kAllFetchesFailed},
    {"HeaderLineOf1MB", Everywhere(Raw(Head(200, "X-Long: " + std::string(1 << 20, 'a') + "\r\n") + "hallo")),
     kAllFetchesFailed},
    // Redirects that cannot be followed.
    {"RedirectLoop", Everywhere(Redirect("")), kAllFetchesFailed},
    {"RedirectToFile", Everywhere(Redirect("file:///etc/passwd")), kAllFetchesFailed},
    {"RedirectToFtp", Everywhere(Redirect("ftp://127.0.0.1/")), kAllFetchesFailed},
    // Each source sends the request back to itself with user information;
    // followed, it would answer with its ordinary page.
    {"RedirectToUserInformation",
     [](HostileServer& s) {
         Ordinary(s);
         for (const Source source : kAllSources) {
             s.answer(source, [ordinary = s.answer(source), host = s.host()](Connection& c, const Request& r) {
                 if (r.target.find("followed=1") != std::string::npos) return ordinary(c, r);
                 const char* glue = r.target.find('?') == std::string::npos ? "?" : "&";
                 Redirect("http://user:password@" + host + r.target + glue + "followed=1")(c, r);
             });
         }
     },
     kAllFetchesFailed},
    // Bodies without bound.
    {"BodyOf50MB", Everywhere(Body(50'000'000, true)), kAllFetchesFailed, true},
    {"BodyOf50MBUnannounced", Everywhere(Body(50'000'000, false)), kAllFetchesFailed, true},
    {"EndlessBody", Everywhere(Body(0, false)), kAllFetchesFailed, true},
    {"EndlessCallbookAnswer",
     [](HostileServer& s) {
         Ordinary(s);
         s.answer(Source::Veron, Body(0, false));
     },
     {{"lblNaam2", ""}, {"Frame3", "Fout in verbinding"}, {"lblVoornaam2", "Jan"}, {"Text1", "Text1"}},
     true},
    // Pages that are pages, with bytes no page should hold.
    {"NulAndHighBytesFromTheCallbook",
     [](HostileServer& s) {
         Ordinary(s);
         s.answer(Source::Veron, Page(kAllBytes + CallbookPage(kJan)));
     },
     {{"Text1", Windows1252ToUtf8(kAllBytes + CallbookPage(kJan))},
      {"lblNaam2", "Jan de Vries"},
      {"lblTelefoon2", "020-1234567"}}},
    // Redirects of the chain itself.
    {"NewReplacingCallSignAtEveryAnswer",
     [](HostileServer& s) {
         Ordinary(s);
         s.answer(Source::Veron, NewReplacingCallSigns());
     },
     // The typed search and nine restarts (PA1AAA to PA1AAI) are the ten
     // searches of its budget; the tenth call sign only fills the box.
     {{"txtZoekRoepnaam", "PA1AAJ"},
      {"HuidigeRoepnaam", "PA1AAI"},
      {"lblNaam2", ""},
      {"lblVoornaam2", ""},
      {"Frame1", ""}}},
    {"NewChangedCallSignInEveryRecord",
     [](HostileServer& s) {
         Ordinary(s);
         s.answer(Source::Kadolt, NewChangedCallSigns());
     },
     // Nine changes followed (PA2AAA to PA2AAI); the tenth record is an
     // ordinary one.
     {{"HuidigeRoepnaam", "PA2AAI"}, {"lblNaam2", "Jan de Vries"}, {"lblTelefoon2", "020-1234567"}}},
    {"ChangedCallSignThatIsMarkup",
     [](HostileServer& s) {
         Ordinary(s);
         s.answer(Source::Kadolt, DatabaseRecord({"Jan", "", "", "", "call gewijzigd in <hr><s"}));
     },
     {{"HuidigeRoepnaam", "PA3XYZ"}, {"lblVoornaam2", "Jan"}, {"lblNaam2", "Jan de Vries"}}},
};

class HostileSource : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileSource, SearchEndsInBoundedTimeAndMemoryWithAWellFormedRecord) {
    const HostileCase& c = GetParam();
    HostileServer server;
    c.play(server);
    const Ran ran = RunTool({"--sites", SitesFile(server, c.name), "--format", "json", "PA3XYZ"});

    EXPECT_EQ(ran.signal, 0);
    EXPECT_EQ(ran.exitStatus, 0) << ran.err;
    EXPECT_LT(ran.seconds, kEndsWithinTimeouts * kTimeout);
    const json record = RecordOf(ran);
    EXPECT_EQ(record.value("zoekend", true), false);
    EXPECT_EQ(record.value("lblVoortgang", ""), "Zoeken gereed");
    EXPECT_EQ(record.value("berichten", json::array()), json::array());
    for (const auto& [key, value] : c.record) EXPECT_EQ(record.value(key, json()), value) << key;
    if (c.measureMemory) {
        EXPECT_LT(ran.peakRssKiB, kMemoryLimitKiB);
    }
    RecordProperty("seconds", std::to_string(ran.seconds));
    RecordProperty("peakRssKiB", std::to_string(ran.peakRssKiB));
}

INSTANTIATE_TEST_SUITE_P(Servers, HostileSource, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// One typed call sign has one budget, however the redirects combine, and the
// tool's wait for it is bounded as a whole.

constexpr int kOneSecond = 1;
// Ten time-outs and five seconds.
constexpr int kBudgetSeconds = 15;

TEST(OneBudget, BothRedirectsWithoutEndHeldJustUnderTheTimeOut) {
    // The database changes the call sign in every record, the callbook
    // replaces it in every answer, and every source takes 850 ms of the
    // 1 s time-out. Without the budget the chain would go on for some 250
    // fetches, and the tool's wait would be passed by several of them.
    HostileServer server;
    EndlessRedirects(server, 850);
    const Ran ran = RunTool({"--sites", SitesFile(server, "endless", kOneSecond), "--format", "json", "PA3XYZ"});

    EXPECT_EQ(ran.exitStatus, 0) << ran.err;
    const json record = RecordOf(ran);
    EXPECT_EQ(record.value("lblVoortgang", ""), "Zoeken gereed");
    EXPECT_LE(server.requests(Source::Ezat), 10);
    // Ended within the budget and the one fetch that may run past it; the
    // rest is room for starting the tool.
    EXPECT_LT(ran.seconds, kBudgetSeconds + kOneSecond + 3);
    int fetches = 0;
    for (const Source source : kAllSources) fetches += server.requests(source);
    RecordProperty("fetches", std::to_string(fetches));
    RecordProperty("registryFetches", std::to_string(server.requests(Source::Ezat)));
    RecordProperty("seconds", std::to_string(ran.seconds));
}

TEST(BoundedWait, GivesUpOnASearchWhoseCallbookAnswerIsStillOnItsWay) {
    // Each search takes about 1.52 s (the registry 670 ms, the callbook
    // 850 ms, with a replacing call sign in every answer): the tenth
    // callbook request goes out at about 14.35 s and would be answered at
    // 15.2 s, after the tool's bound of 15 s, which its wait does not pass.
    // Fetches that take longer than their holds only move the request
    // nearer to the bound.
    HostileServer server;
    Ordinary(server);
    server.answer(Source::Ezat, Held(670, server.answer(Source::Ezat)));
    server.answer(Source::Veron, Held(850, NewReplacingCallSigns()));
    const Ran ran = RunTool({"--sites", SitesFile(server, "wait", kOneSecond), "--format", "json", "PA3XYZ"});

    EXPECT_EQ(ran.exitStatus, 0) << ran.err;
    EXPECT_EQ(RecordOf(ran).value("zoekend", false), true);
    EXPECT_GE(ran.seconds, kBudgetSeconds - 1);
    EXPECT_LT(ran.seconds, kBudgetSeconds + kOneSecond + 3);
    EXPECT_EQ(server.requests(Source::Veron), 10);
}

// ---------------------------------------------------------------------------
// Values that try to act on whoever reads the output.

class HostileValues : public ::testing::Test {
protected:
    void SetUp() override {
        Ordinary(server);
        server.answer(Source::Veron, Page(CallbookPage({"\x1B]0;title\a\x1B[2J", "=HYPERLINK(\"http://x.example/\")",
                                                        "1234AB AMSTERDAM", "Nederland", "12"})));
    }
    Ran run(const char* format, const std::string& callSign = "PA3XYZ") {
        return RunTool({"--sites", SitesFile(server, "values"), "--format", format, callSign});
    }
    HostileServer server;
};

TEST_F(HostileValues, TextOutputShowsControlCharactersEscaped) {
    const Ran ran = run("text");
    EXPECT_EQ(ran.exitStatus, 0);
    EXPECT_NE(ran.out.find("\nNaam              \\x1B]0;title\\x07\\x1B[2J\n"), std::string::npos) << ran.out;
    for (const char c : ran.out) {
        EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << "control character " << int(c);
    }
}

TEST_F(HostileValues, CsvOutputHoldsNoFormula) {
    const Ran ran = run("csv");
    EXPECT_EQ(ran.exitStatus, 0);
    EXPECT_NE(ran.out.find(",\"'=HYPERLINK(\"\"http://x.example/\"\")\","), std::string::npos) << ran.out;
}

TEST_F(HostileValues, AnOverlongDigitInTheArgumentIsNoDigit) {
    // C0 B3 would be a '3' if overlong forms were read.
    const Ran ran = run("json", "PA\xC0\xB3XYZ");
    EXPECT_EQ(ran.exitStatus, 0);
    EXPECT_EQ(RecordOf(ran).value("berichten", json()), json::array({"Geen cijfer op derde plek"}));
    EXPECT_EQ(server.requests(Source::Ezat), 0);
}

// ---------------------------------------------------------------------------
// Memory that runs out in the middle of a search, for real: the tool runs
// with its address space limited, at a range of limits from what a search
// needs with ordinary pages up to what it needs with a callbook answer of
// 4 MiB. At no limit does it end other than normally: it writes the
// record of the search, with whatever steps failed for want of memory, or
// says that the record did not fit.

struct Outcome {
    bool complete = false;  // the whole record, as with memory enough
    bool normal = false;    // a record, or the message that it did not fit
};

Outcome Judge(const Ran& ran, const Text& callbookPage) {
    Outcome o;
    if (ran.signal != 0) return o;
    if (ran.exitStatus == 1) {
        o.normal = ran.err.find("onvoldoende geheugen voor het record") != std::string::npos;
        return o;
    }
    if (ran.exitStatus != 0) return o;
    const json record = json::parse(ran.out.substr(0, ran.out.find('\n')), nullptr, false);
    if (!record.is_object()) return o;
    o.normal = record.value("zoekend", true) == false && record.value("lblVoortgang", "") == "Zoeken gereed";
    o.complete = o.normal && record.value("Text1", "") == Windows1252ToUtf8(callbookPage) &&
                 record.value("lblTelefoon2", "") == "020-1234567";
    return o;
}

TEST(ScarceMemory, NeverEndsTheToolOtherwiseThanNormally) {
#ifdef KORVEX_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here allows";
#endif
    constexpr rlim_t kMiB = 1024 * 1024;
    HostileServer ordinary, large;
    Ordinary(ordinary);
    Ordinary(large);
    const Text page = CallbookPage(kJan);
    const Text largePage = page + Text(4 * kMiB, '\xE9');
    large.answer(Source::Veron, Page(largePage));
    const auto run = [](const HostileServer& server, const Text& callbookPage, rlim_t limit) {
        const Ran ran = RunTool({"--sites", SitesFile(server, "scarce"), "--format", "json", "PA3XYZ"}, limit);
        return Judge(ran, callbookPage);
    };

    // The least address space (in steps of 4 MiB) in which a search with
    // ordinary pages is whole.
    rlim_t low = 4, high = 4096;  // MiB
    ASSERT_TRUE(run(ordinary, page, high * kMiB).complete);
    while (high - low > 4) {
        const rlim_t middle = (low + high) / 2;
        (run(ordinary, page, middle * kMiB).complete ? high : low) = middle;
    }

    int cutShort = 0;
    bool complete = false;
    for (rlim_t limit = high; limit < high + 256 && !complete; limit += 3) {
        const Outcome o = run(large, largePage, limit * kMiB);
        EXPECT_TRUE(o.normal) << "with " << limit << " MiB of address space";
        complete = o.complete;
        if (o.normal && !o.complete) ++cutShort;
    }
    EXPECT_TRUE(complete) << "no limit tried was enough for the whole search";
    EXPECT_GT(cutShort, 0) << "no limit tried was too small for the search";
}

}  // namespace
}  // namespace korvex::testing
