// The libcurl download against servers on 127.0.0.1: the body arrives in
// order on the loop's thread, only a 2xx answer is delivered, and a download
// that is cancelled is silent from then on.
#include "transport/curl_download.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

#include "engine/transfer.hpp"
#include "headless/headless_event_loop.hpp"
#include "tests/support/file_server.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/test_resolver.hpp"
#include "tests/transport/redirect_cases.hpp"

namespace korvex {
namespace {

using testing::FileServer;
using testing::LoopbackServer;
using namespace transfer_failure;
using Clock = std::chrono::steady_clock;

// Each call gives a new limit, so every wait that asks gets ten seconds of its own. The clock is
// steady, so a change of the system time neither shortens nor stretches a wait.
Clock::time_point Deadline() { return Clock::now() + std::chrono::seconds(10); }

// Everything the events of one download told, and on which thread.
struct Seen {
    Text body;
    int pieces = 0;
    // Stays -2 until a piece arrives, then holds the size told with the latest piece. A download
    // without pieces leaves it untouched.
    std::int64_t expectedSize = -2;
    // Empty means that the end has not been told; 0 means that it ended well. The waits test
    // has_value(), so the two must stay apart.
    std::optional<int> failure;
    Text info;
    int finishedCalls = 0;
    // This flag and offThread are only ever or-ed, so one bad event is still visible at the end,
    // however many good ones follow it.
    bool piecesAfterFinished = false;
    bool offThread = false;
};

class Downloading : public ::testing::Test {
protected:
    // Starts a download whose events are written into seen. The caller must keep the returned
    // handle: the tests below cancel by resetting it. The events hold this, and a copy of the id
    // of the thread that called start, which is the thread that later runs the loop.
    std::unique_ptr<Download::Running> start(const Text& url) {
        const auto thread = std::this_thread::get_id();
        return download.get(url, {[this, thread](const Text& piece, std::int64_t expected) {
                                      seen.body += piece;
                                      ++seen.pieces;
                                      seen.expectedSize = expected;
                                      seen.piecesAfterFinished |= seen.finishedCalls > 0;
                                      seen.offThread |= std::this_thread::get_id() != thread;
                                  },
                                  [this, thread](int failure, const Text& info) {
                                      seen.failure = failure;
                                      seen.info = info;
                                      ++seen.finishedCalls;
                                      seen.offThread |= std::this_thread::get_id() != thread;
                                  }});
    }

    // Downloads url to its end.
    void fetch(const Text& url) {
        // The handle lives until fetch returns, so the extra 50 ms below run with the download
        // still attached and a second end would be counted in finishedCalls.
        const auto running = start(url);
        // A failed ASSERT returns from fetch alone. The test that called it goes on, and its own
        // checks of seen then fail as well.
        ASSERT_TRUE(loop.runUntil([this] { return seen.failure.has_value(); }, Deadline()));
        // Nothing more comes after the end.
        loop.runUntil([] { return false; }, Clock::now() + std::chrono::milliseconds(50));
    }

    // Declared before download, which is built on it, so the loop exists first and is destroyed
    // last.
    HeadlessEventLoop loop;
    CurlDownload download{loop, {1000, 2000}};
    Seen seen;
};

TEST_F(Downloading, TheWholeBodyArrivesInPiecesInOrderOnTheLoopsThread) {
    std::string body;
    // The letters repeat every 26 bytes, and each thousandth byte is raised by 100 to lie outside
    // ASCII: i = 27 gives 'b' (98), i = 1000 gives 'm' + 100 = 209. The highest possible value is
    // 'z' + 100 = 222, which still fits in a byte. Lost or swapped pieces, and any change to bytes
    // above 127, show up in the comparison.
    for (int i = 0; i < 200000; ++i) body += static_cast<char>('a' + i % 26 + (i % 1000 == 0 ? 100 : 0));
    FileServer file("/korvex-1.0.23.tar.gz", body, 4096);
    fetch(file.url());
    EXPECT_EQ(seen.failure, 0);
    EXPECT_EQ(seen.finishedCalls, 1);
    EXPECT_EQ(seen.body, body);
    // With a single piece the order of arrival would not be tested at all.
    EXPECT_GT(seen.pieces, 1);
    EXPECT_EQ(seen.expectedSize, static_cast<std::int64_t>(body.size()));
    EXPECT_FALSE(seen.piecesAfterFinished);
    EXPECT_FALSE(seen.offThread);
}

struct StatusCase {
    const char* name;
    int status;
    const char* location;  // nullptr: no Location header
    const char* body;
};

class DownloadStatus : public Downloading, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(DownloadStatus, OutsideTwoHundredIsAFailureAndNoByteOfItsBodyIsDelivered) {
    const StatusCase& c = GetParam();
    // The handlers keep c by reference. The parameter belongs to the test and outlives the server,
    // which is local to this body.
    LoopbackServer server([&c](httplib::Server& s) {
        s.Get("/file", [&c](const httplib::Request&, httplib::Response& res) {
            res.status = c.status;
            if (c.location != nullptr) res.set_header("Location", c.location);
            res.set_content(c.body, "text/html");
        });
    });
    fetch(server.url("/file"));
    EXPECT_EQ(seen.failure, download_failure::kHttpStatus);
    // An error page must not end up in the file being downloaded, so the count has to be 0 even
    // where the answer carries HTML.
    EXPECT_EQ(seen.pieces, 0);
    // Only the number has to appear in the text, for example 404; the words around it are free.
    EXPECT_NE(seen.info.find(std::to_string(c.status)), Text::npos) << seen.info;
}

// The 302 and 304 show that the limit is not simply 400 and up: without a Location there is
// nothing to follow, so the 302 is itself the last answer, and a 304 brings no file either.
INSTANTIATE_TEST_SUITE_P(Answers, DownloadStatus,
                         ::testing::Values(StatusCase{"NotFound", 404, nullptr, "<!DOCTYPE HTML><h1>Not Found</h1>"},
                                           StatusCase{"ServerError", 500, nullptr, "<h1>Internal Server Error</h1>"},
                                           StatusCase{"NotFoundWithoutBody", 404, nullptr, ""},
                                           StatusCase{"RedirectWithoutLocation", 302, nullptr, "<p>Moved</p>"},
                                           StatusCase{"NotModified", 304, nullptr, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Downloading, AnEmptyFileIsWholeWithoutPieces) {
    LoopbackServer server([](httplib::Server& s) {
        s.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
    });
    fetch(server.url("/empty"));
    // Success without a single piece: a caller that creates its file on the first piece would have
    // none here, so the end event must be enough by itself.
    EXPECT_EQ(seen.failure, 0);
    EXPECT_EQ(seen.pieces, 0);
}

// Redirects (tests/transport/redirect_cases.hpp): only the body of the
// last answer is delivered.
class DownloadHops : public Downloading, public ::testing::WithParamInterface<testing::RedirectCase> {
protected:
    testing::RedirectServer server;
};

TEST_P(DownloadHops, AreFollowedAsTheTransfersAre) {
    const testing::RedirectCase& c = GetParam();
    // The counts come from a free function and not from the fixture, so they may already include
    // names asked for by earlier tests. Both are read before the fetch and only the difference is
    // judged.
    const int invalidAsked = testing::NamesResolvedUnder("invalid");
    const int namedAsked = c.resolved != nullptr ? testing::NamesResolvedUnder(c.resolved) : 0;
    fetch(server.url(c.path));
    if (c.body) {
        EXPECT_EQ(seen.failure, 0);
        EXPECT_EQ(seen.body, *c.body);
        // "doel" is what /target answers, so that body must have cost exactly one request there.
        // Any other body came from elsewhere, and /target must not have been touched.
        EXPECT_EQ(server.targetRequests(), *c.body == "doel" ? 1 : 0);
    } else {
        EXPECT_EQ(seen.failure, c.failure);
        EXPECT_EQ(seen.pieces, 0);
        EXPECT_EQ(server.targetRequests(), 0);
    }
    EXPECT_EQ(testing::NamesResolvedUnder("invalid"), invalidAsked) << "a resolver was asked for a name under .invalid";
    if (c.resolved != nullptr) {
        // Only growth is asked for, as one fetch may ask the resolver for the same name more than
        // once.
        EXPECT_GT(testing::NamesResolvedUnder(c.resolved), namedAsked) << "the resolver was not asked";
    }
}

INSTANTIATE_TEST_SUITE_P(Redirects, DownloadHops, ::testing::ValuesIn(testing::kRedirectCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The caller's own check sees each hop's address absolute, as it is
// fetched, before anything is fetched from it.
TEST_F(DownloadHops, TheCallersCheckDecidesEachHop) {
    // Calls get directly instead of start, because it passes a third callback, the check of each
    // hop. It returns the addresses that check was asked about, in order; seen holds how the
    // download ended.
    const auto fetchAsking = [this](const char* path, bool allowed) {
        // Without this the failure of the previous run would end the wait at once, and the new
        // body would be added to the old one.
        seen = {};
        // Declared before running, so it is destroyed after it: the check writes to it by
        // reference for as long as the download lives.
        std::vector<Text> asked;
        const auto running =
            download.get(server.url(path), {[this](const Text& piece, std::int64_t) { seen.body += piece; },
                                            [this](int failure, const Text&) { seen.failure = failure; },
                                            [&asked, allowed](const Text& url) {
                                                asked.push_back(url);
                                                return allowed;
                                            }});
        EXPECT_TRUE(loop.runUntil([this] { return seen.failure.has_value(); }, Deadline()));
        return asked;
    };
    // The address given to get is not among those asked about; only the redirect target is. With
    // the answer false the download ends as a bad address and /target sees no request.
    EXPECT_EQ(fetchAsking("/to-absolute", false), std::vector<Text>{server.url("/target")});
    EXPECT_EQ(seen.failure, kBadAddress);
    EXPECT_EQ(server.targetRequests(), 0);

    EXPECT_EQ(fetchAsking("/to-absolute", true), std::vector<Text>{server.url("/target")});
    EXPECT_EQ(seen.failure, 0);
    EXPECT_EQ(seen.body, "doel");
    // The server counts over the whole test: 0 after the refused run, 1 after this one, and still
    // 1 after the next.
    EXPECT_EQ(server.targetRequests(), 1);

    // The second hop has user information: refused before the caller is
    // asked, though the caller allows everything.
    EXPECT_EQ(fetchAsking("/hop-to-user", true), std::vector<Text>{server.url("/to-user-password")});
    EXPECT_EQ(seen.failure, kBadAddress);
    EXPECT_EQ(server.targetRequests(), 1);
}

class RefusedDownloadAddress : public Downloading, public ::testing::WithParamInterface<const char*> {};

TEST_P(RefusedDownloadAddress, IsRefusedAtOnceAndNothingRuns) {
    try {
        // The address is judged inside get, which throws; no handle comes back and no end event is
        // used for it.
        start(GetParam());
        ADD_FAILURE() << "started";
    } catch (const StepFailure& failure) {
        EXPECT_EQ(failure.number(), kBadAddress);
    }
    // Gives anything that was posted despite the exception 20 ms to run, so that a late event
    // would be seen.
    loop.runUntil([] { return false; }, Clock::now() + std::chrono::milliseconds(20));
    EXPECT_FALSE(seen.failure.has_value());
}

INSTANTIATE_TEST_SUITE_P(Addresses, RefusedDownloadAddress,
                         ::testing::Values("file:///etc/passwd", "javascript:alert(1)", "ftp://127.0.0.1/korvex.tgz",
                                           "/software/korvex/korvex.tgz", "http://", ""));

// A name under .invalid never resolves: the download fails as for a host
// not found, without libcurl ever watching a socket for it.
class InvalidDownloadHost : public ::testing::TestWithParam<const char*> {
protected:
    // Counts the sockets that the loop is asked to watch and passes each request on, so a download
    // that did use a socket would still run and fail on the count, not hang.
    class WatchCountingLoop : public HeadlessEventLoop {
    public:
        int watches = 0;
        std::unique_ptr<SocketWatch> watchSocket(int socket, int events,
                                                 std::function<void(int ready)> ready) override {
            ++watches;
            return HeadlessEventLoop::watchSocket(socket, events, std::move(ready));
        }
    };
    WatchCountingLoop loop;
    CurlDownload download{loop, {1000, 2000}};
};

TEST_P(InvalidDownloadHost, FailsAsAHostNotFoundWithoutAskingLibcurl) {
    std::optional<int> failure;
    Text info;
    int pieces = 0;
    // The callbacks hold the locals above by reference; those are declared first and so outlive
    // the handle.
    const auto running = download.get(GetParam(), {[&](const Text&, std::int64_t) { ++pieces; },
                                                   [&](int number, const Text& text) {
                                                       failure = number;
                                                       info = text;
                                                   }});
    // Unlike a refused address, this failure is not thrown by get but told through the end event,
    // so the loop has to run.
    ASSERT_TRUE(loop.runUntil([&] { return failure.has_value(); }, Deadline()));
    EXPECT_EQ(failure, kHostNotFound);
    EXPECT_EQ(info, "Host niet gevonden");
    EXPECT_EQ(pieces, 0);
    EXPECT_EQ(loop.watches, 0);
}

// The forms differ in what a plain comparison of the ending would miss: capitals with a trailing
// dot, and the bare name "invalid" followed by a port.
INSTANTIATE_TEST_SUITE_P(Names, InvalidDownloadHost,
                         ::testing::Values("http://mervik.invalid/software/korvex/korvex-1.0.23.tar.gz",
                                           "https://MERVIK.INVALID./korvex.tgz", "http://invalid:8080/korvex.tgz"));

TEST_F(Downloading, NoServerIsACannotConnectFailure) {
    std::string url;
    {
        // A real server supplies an address with its port, and is destroyed at the closing brace,
        // before the fetch, so nothing is left to accept the connection.
        LoopbackServer gone;
        url = gone.url("/korvex.tgz");
    }
    fetch(url);
    EXPECT_EQ(seen.failure, kCannotConnect);
    EXPECT_FALSE(seen.info.empty());
}

TEST_F(Downloading, AnAnswerCutShortOfItsAnnouncedLengthIsAFailure) {
    LoopbackServer server([](httplib::Server& s) {
        s.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
            // Announces 1000 bytes. The first call, at offset 0, writes 400; the next comes at
            // offset 400 and returns false, so 600 bytes never arrive.
            res.set_content_provider(1000, "application/octet-stream",
                                     [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         if (offset >= 400) return false;  // closes the connection
                                         return sink.write(std::string(400, 'x').data(), 400);
                                     });
        });
    });
    fetch(server.url("/cut"));
    EXPECT_EQ(seen.failure, kConnectionClosed);
    // The pieces that came before the break have been delivered already. A caller may therefore
    // treat what it wrote as complete only after an end event with 0.
    EXPECT_EQ(seen.body, std::string(400, 'x'));
}

TEST_F(Downloading, ADownloadThatStallsFails) {
    FileServer file("/stall", std::string(10000, 's'));
    // The server sends 5000 of the 10000 bytes and then keeps the connection open, so only the
    // time limit can end this download.
    file.holdAfter(5000);
    CurlDownload quick(loop, {1000, 1000});
    const auto running = quick.get(file.url(), {[this](const Text& piece, std::int64_t) { seen.body += piece; },
                                                [this](int failure, const Text&) { seen.failure = failure; }});
    ASSERT_TRUE(loop.runUntil([this] { return seen.failure.has_value(); }, Deadline()));
    EXPECT_EQ(seen.failure, kTimedOut);
    EXPECT_EQ(seen.body.size(), 5000u);
}

// While the window thread is held (a synchronous fetch serves the sockets
// and runs no posted task), a download at full speed stops reading once its
// waiting pieces would exceed kMaxWaitingDownloadBytes, and that wait is no
// stall; once they are written it goes on, and the file arrives whole.
TEST_F(Downloading, WaitsForTheWindowThreadWithoutStallingAndArrivesWhole) {
    std::string body(24 << 20, '\0');
    // As 7 is odd, the pattern repeats every 256 bytes, and i / 65521 shifts it by one after each
    // 65521 bytes. Bytes 0 and 256 are both 0, but byte 65536 is 1, so a 64 KiB block that is
    // lost, doubled or swapped with its neighbour changes the content.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 7 + i / 65521) & 0xFF);
    // Far larger than what may wait.
    FileServer file("/big", body, 65536);
    CurlDownload quick(loop, {1000, 300});
    const auto running = quick.get(file.url(), {[this](const Text& piece, std::int64_t) { seen.body += piece; },
                                                [this](int failure, const Text&) {
                                                    seen.failure = failure;
                                                    ++seen.finishedCalls;
                                                }});
    // Held for several stall limits, served as OpenURL serves the loop.
    const auto heldUntil = Clock::now() + std::chrono::milliseconds(1500);
    while (Clock::now() < heldUntil) {
        loop.whileFetching();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // No piece may be delivered from whileFetching; if one were, the amount measured below would
    // not be what had been waiting.
    ASSERT_TRUE(seen.body.empty());
    loop.pump();  // the pieces that waited, and nothing posted since
    const std::size_t waited = seen.body.size();
    EXPECT_LE(waited, kMaxWaitingDownloadBytes);
    // A lower bound as well, since a server that was merely slow would also stay under the maximum
    // and prove nothing about the pause.
    EXPECT_GT(waited, kMaxWaitingDownloadBytes / 2) << "the hold filled what may wait";
    EXPECT_FALSE(seen.failure.has_value()) << "the wait counted as a stall";

    ASSERT_TRUE(loop.runUntil([this] { return seen.failure.has_value(); }, Deadline()));
    EXPECT_EQ(seen.failure, 0);
    EXPECT_EQ(seen.finishedCalls, 1);
    EXPECT_EQ(seen.body.size(), body.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print two bodies of 24 MiB.
    EXPECT_TRUE(seen.body == body);
    // One request in all: after the pause the same answer is read on, and the file is not asked
    // for again.
    EXPECT_EQ(file.requests(), 1);
}

TEST_F(Downloading, ADownloadCancelledWhilePausedIsSilentAndLetsGoOfTheConnection) {
    FileServer file("/big", std::string(24 << 20, 'p'), 65536);
    auto running = start(file.url());
    const auto heldUntil = Clock::now() + std::chrono::milliseconds(500);
    while (Clock::now() < heldUntil) {
        loop.whileFetching();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Shows that pieces are queued at the moment of cancelling; otherwise the silence checked
    // below would be no proof.
    ASSERT_GT(loop.pendingTasks(), 0u);
    running.reset();
    loop.runUntil([] { return false; }, Clock::now() + std::chrono::milliseconds(200));
    EXPECT_TRUE(seen.body.empty());
    EXPECT_FALSE(seen.failure.has_value());
    const auto deadline = Deadline();
    while (!file.clientGone() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(file.clientGone());
}

TEST_F(Downloading, ACancelledDownloadIsSilentFromThenOn) {
    FileServer file("/big", std::string(4 << 20, 'b'));
    file.holdAfter(100000);
    auto running = start(file.url());
    // Both conditions are needed: all that was sent has been delivered, and the server is holding.
    // So no byte is under way when the handle is reset, and exactly 100000 must remain.
    ASSERT_TRUE(loop.runUntil([&] { return seen.body.size() == 100000 && file.holding(); }, Deadline()));
    running.reset();
    // Lets the server go on with the rest, which would reach seen if the download were still
    // reading.
    file.release();
    loop.runUntil([] { return false; }, Clock::now() + std::chrono::milliseconds(200));
    EXPECT_EQ(seen.body.size(), 100000u);
    EXPECT_FALSE(seen.failure.has_value());
    // The connection is gone: the server cannot send the rest.
    const auto deadline = Deadline();
    while (!file.clientGone() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(file.clientGone());
}

TEST_F(Downloading, CancellingDropsEventsAlreadyOnTheirWay) {
    FileServer file("/small", "the whole file");
    auto running = start(file.url());
    // The pieces and the end are posted, and not yet run: the loop serves
    // the download's sockets, as it does while a fetch waits, and runs no
    // posted task.
    const auto deadline = Deadline();
    // Two tasks are the least that a piece and the end make. The time limit keeps the test from
    // hanging if they never come.
    while (loop.pendingTasks() < 2 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        loop.whileFetching();
    }
    ASSERT_GE(loop.pendingTasks(), 2u);
    running.reset();
    // Runs whatever is still queued after the cancel; none of it may reach seen any more.
    loop.pump();
    EXPECT_TRUE(seen.body.empty());
    EXPECT_FALSE(seen.failure.has_value());
}

}  // namespace
}  // namespace korvex
