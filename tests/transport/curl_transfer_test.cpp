// The libcurl transfer component against servers on 127.0.0.1.
#include "transport/curl_transfer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "engine/ascii.hpp"
#include "headless/headless_event_loop.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/raw_request.hpp"
#include "tests/support/test_resolver.hpp"
#include "tests/transport/redirect_cases.hpp"

namespace korvex {
namespace {

using testing::LoopbackServer;
using namespace transfer_failure;
using Clock = std::chrono::steady_clock;

// The first number limits connecting and the second the time of the transfer, as the failure cases
// below show: {300, 5000} gives up on connecting, {5000, 300} on the transfer. With kQuick both
// run out well before Deadline(), so a hanging server ends in a failure number rather than a test
// timeout.
constexpr TransferOptions kQuick{1000, 1000};
// A raw header line with its own line end, so a test can append further lines to it. The name is
// in lower case, while RecordingServer looks it up as "User-Agent"; header names are compared
// without regard to case.
const Text kUserAgentHeader = "user-agent:Mozilla/4.0 (compatible;MSIE 6.0; Windows NT 5.1)\r\n";

// Counts from the moment of the call, so a loop must take it once and keep the result.
Clock::time_point Deadline() { return Clock::now() + std::chrono::seconds(10); }

// Waits until done holds, letting the loop serve its sockets and timers
// as a fetch that waits does, but run no posted task; false after 10 s.
bool WaitFor(EventLoop& loop, const std::function<bool()>& done) {
    // Taken once before the loop; asking Deadline() anew in each round would move the limit along
    // and the wait would never end.
    const auto deadline = Deadline();
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Serves sockets and timers but leaves posted tasks in the queue. That is what lets a test
        // wait for pendingTasks() == 1 and look at the state before the outcome is delivered;
        // pump() here would deliver it.
        loop.whileFetching();
    }
    return true;
}

// The failure number OpenURL raises, or nothing when it returns a body.
std::optional<int> OpenFailure(Transfer& transfer, const Text& url) {
    // The body of a successful call is dropped, so nothing returned means success. An exception
    // other than StepFailure passes through and fails the test.
    try {
        transfer.OpenURL(url);
    } catch (const StepFailure& failure) {
        return failure.number();
    }
    return std::nullopt;
}

// What the StateChanged handler saw of one Execute.
struct Report {
    // A list rather than the last state, so that a state reported twice, or an error after a
    // completion, fails the comparison with a one-element vector.
    std::vector<int> states;
    std::vector<Text> chunks;  // GetChunk(1024) results up to the first ""
    Number code;
    Text info;

    // Joins the chunks of all completions recorded so far. A report that has seen two Executes
    // therefore reads as one text, such as "posted aposted b".
    Text body() const {
        Text all;
        for (const Text& chunk : chunks) all += chunk;
        return all;
    }
};

// Installs a handler that records states and reads a completed body in
// chunks of 1024, as the association handler does.
void Record(Transfer& transfer, Report& report) {
    // The handler holds references to both arguments. The report must outlive any delivery, or
    // StateChanged must be cleared first, as ExecuteAndWait does with its local report.
    transfer.StateChanged = [&transfer, &report](int state) {
        report.states.push_back(state);
        if (state == icResponseCompleted) {
            // The guard ends the loop if GetChunk never hands out "". It allows 100000 chunks of
            // 1024 bytes, about 102 MB, far above the 16384 chunks and final "" of a 16 MiB body.
            for (int guard = 0; guard < 100000; ++guard) {
                // The closing "" is stored as well, which is why the expected chunk sizes end in
                // 0.
                report.chunks.push_back(transfer.GetChunk(1024, icString));
                if (report.chunks.back().empty()) break;
            }
        } else if (state == icError) {
            report.code = transfer.ResponseCode();
            report.info = transfer.ResponseInfo();
        }
    };
}

// Runs one request from start to report. The handler is installed first, Execute starts the
// request, and the loop then runs until a first state arrives. The defaults stand for a form POST,
// so a caller that gives only an address tests the POST path.
Report ExecuteAndWait(HeadlessEventLoop& loop, Transfer& transfer, const Text& url, const Text& operation = "POST",
                      const Text& data = "call=PA3XY", const Text& headers = kUserAgentHeader) {
    Report report;
    Record(transfer, report);
    transfer.Execute(url, operation, data, headers);
    // EXPECT and not ASSERT, since ASSERT can only be used in a function that returns void. After
    // a timeout the report comes back without states, and the caller's own check of the states
    // fails too.
    EXPECT_TRUE(loop.runUntil([&] { return !report.states.empty(); }, Deadline()));
    // The handler refers to the local report, so it must be gone before this function returns; a
    // later state would otherwise be written into a dead object.
    transfer.StateChanged = nullptr;
    return report;
}

// Binding to port 0 lets the kernel choose a free port, and getsockname then writes the chosen one
// into address. The socket never listens and is closed before the return, so connecting to the
// port is refused. The number must be read before the close, while the socket still has it.
int UnusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = testing::LoopbackAddress(0);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A server below HTTP: reads each request, writes a fixed reply (which may be
// no reply or a broken one), then closes, resets or holds the connection.
class RawServer {
public:
    // Close ends the connection in the ordinary way, Reset breaks it off, and Hold leaves it open
    // without another byte, so that only a time limit of the client can end the transfer.
    enum class After { Close, Reset, Hold };

    // The socket listens before the thread starts. A client may therefore connect as soon as the
    // constructor returns, and the thread finds fd_ and port_ already set.
    RawServer(std::string reply, After after) : reply_(std::move(reply)), after_(after) {
        fd_ = testing::ListenOnLoopback(16, port_);
        thread_ = std::thread([this] { run(); });
    }
    // The order matters: the thread must have ended before held_ is walked and fd_ is closed,
    // because it uses both without a lock. The flag has to come before the join, since run()
    // leaves its loop only when it sees stop_.
    ~RawServer() {
        stop_ = true;
        thread_.join();
        for (const int c : held_) ::close(c);
        ::close(fd_);
    }

    std::string url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int port() const { return port_; }
    int accepted() const { return accepted_; }

private:
    // Serves one connection at a time on the server's own thread: accept, count, read, reply, then
    // end the connection as after_ says. An empty reply_ sends nothing at all, which is how the
    // cases without an answer are made.
    void run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The wait is limited to 10 ms so that stop_ is looked at regularly; with an endless
            // poll the destructor would hang in join() when no further client comes.
            if (::poll(&p, 1, 10) <= 0) continue;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            // Counted before anything is read, so a connection that never sends a proper HTTP
            // request counts too. The tests that expect no connection, and the one that redirects
            // to https, rely on this.
            ++accepted_;
            testing::ReadRawRequest(c, stop_);
            // MSG_NOSIGNAL makes a send to a client that has hung up return an error. Without it
            // the SIGPIPE would end the whole test program, for instance when the client cuts off
            // a body that is too long.
            if (!reply_.empty()) ::send(c, reply_.data(), reply_.size(), MSG_NOSIGNAL);
            if (after_ == After::Hold) {
                // The descriptor is kept so that the connection stays open until the destructor
                // closes it.
                held_.push_back(c);
                continue;
            }
            if (after_ == After::Reset) {
                // Lingering switched on with a time of zero makes close() send a reset instead of
                // the normal end of the stream.
                const linger abort{1, 0};
                ::setsockopt(c, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            }
            ::close(c);
        }
    }

    std::string reply_;
    After after_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_ = false;
    std::atomic<int> accepted_ = 0;
    std::vector<int> held_;
    std::thread thread_;
};

// A listener whose accept queue is full and never served: a new connection
// neither completes nor is refused, so connecting times out.
class FullBacklog {
public:
    // The listener asks for a queue of length 0, and nobody ever calls accept. Of the two
    // connections made here, the first takes the place in the queue, so a later client gets no
    // completed connection.
    FullBacklog() {
        fd_ = testing::ListenOnLoopback(0, port_);
        sockaddr_in address = testing::LoopbackAddress(port_);
        for (int i = 0; i < 2; ++i) {
            // Non-blocking, because the second connect may never complete and would otherwise hang
            // the constructor.
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(c, reinterpret_cast<sockaddr*>(&address), sizeof address);
            fillers_.push_back(c);
        }
        // Waits up to a second for the first filler to become writable, that is, connected.
        // Without this the client under test could arrive first and take the place in the queue.
        pollfd p{fillers_.front(), POLLOUT, 0};
        ::poll(&p, 1, 1000);  // the first one fills the queue
    }
    ~FullBacklog() {
        for (const int c : fillers_) ::close(c);
        ::close(fd_);
    }
    // The address on 127.0.0.1, or on a name that resolves to it.
    std::string url(const std::string& host = "127.0.0.1") const {
        return "http://" + host + ":" + std::to_string(port_) + "/";
    }

private:
    int fd_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

// 512 bytes: 0 up to 255, then 255 down to 0. The text begins and ends with a NUL, so code that
// treats it as a C string would see it as empty, and line ends and bytes above 127 must come
// through unchanged as well.
Text AllByteValues() {
    Text bytes;
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
    for (int i = 255; i >= 0; --i) bytes.push_back(static_cast<char>(i));
    return bytes;
}

// ---------------------------------------------------------------------------
// Pages are handed out as sent, whatever their status.

struct PageCase {
    const char* name;
    int status;
    Text body;
    // A body whose length is a multiple of 1024 still needs a separate "" to mark its end: 1024
    // bytes give {1024, 0}, while 2500 give {1024, 1024, 452, 0}.
    std::vector<std::size_t> chunkSizes;  // what GetChunk(1024) hands out, "" included
    friend void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }
};

// Serves the body and status of the current parameter under /page for both GET and POST. The
// transfer is declared after the loop it refers to, so it is also destroyed before it.
class PageTest : public ::testing::TestWithParam<PageCase> {
protected:
    PageTest()
        : server([](httplib::Server& s) {
              // Runs on a thread of the server. It needs no capture because GetParam() is static.
              auto answer = [](const httplib::Request&, httplib::Response& res) {
                  res.status = GetParam().status;
                  res.set_content(GetParam().body, "application/octet-stream");
              };
              s.Get("/page", answer);
              s.Post("/page", answer);
          }),
          transfer(loop, kQuick) {}

    LoopbackServer server;
    HeadlessEventLoop loop;
    CurlTransfer transfer;
};

TEST_P(PageTest, OpenURLReturnsTheBodyByteForByte) {
    Report report;
    Record(transfer, report);
    EXPECT_EQ(transfer.OpenURL(server.url("/page")), GetParam().body);
    // Runs whatever may have been posted, so that the check below would also catch a state
    // reported late.
    loop.pump();
    EXPECT_TRUE(report.states.empty()) << "OpenURL reports no state";
}

// Both operations go through the same transfer, so the second round also shows that nothing of the
// first body is left over.
TEST_P(PageTest, ExecuteCompletesAndHandsOutChunksOf1024) {
    for (const char* operation : {"POST", "GET"}) {
        SCOPED_TRACE(operation);
        Report report = ExecuteAndWait(loop, transfer, server.url("/page"), operation);
        ASSERT_EQ(report.states, std::vector<int>{icResponseCompleted});
        std::vector<std::size_t> sizes;
        for (const Text& chunk : report.chunks) sizes.push_back(chunk.size());
        EXPECT_EQ(sizes, GetParam().chunkSizes);
        EXPECT_EQ(report.body(), GetParam().body);
        // The handler has already read up to "". Another call must give "" again and not start the
        // body over.
        EXPECT_EQ(transfer.GetChunk(1024, icString), "") << "the end stays the end";
    }
}

// The last two sizes are the lengths of the pages: 6 + 13 + 7 = 26 for the 404 page and 6 + 7 + 7
// = 20 for the 500 page. Both are expected as completed bodies, not as failures.
INSTANTIATE_TEST_SUITE_P(Pages, PageTest,
                         ::testing::Values(PageCase{"AllByteValues", 200, AllByteValues(), {512, 0}},
                                           PageCase{"Empty", 200, "", {0}},
                                           PageCase{"Exactly1024", 200, Text(1024, 'x'), {1024, 0}},
                                           PageCase{"Of2500", 200, Text(2500, 'y'), {1024, 1024, 452, 0}},
                                           PageCase{"NotFoundPage", 404, "<html>Niet gevonden</html>", {26, 0}},
                                           PageCase{"ServerErrorPage", 500, "<html>Storing</html>", {20, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// What the server receives.

struct Seen {
    // Filled on a thread of the server and read by the test once the transfer has finished. The
    // user agents are a list because a header can be sent more than once, and the tests require
    // exactly one.
    std::string method, body, contentType, acceptEncoding, extra;
    std::vector<std::string> userAgents;
};

const Text kCompressible(5000, 'n');

// Records the request for /cgi-bin/clbk.cgi; answers with a page a server
// would compress if asked to.
LoopbackServer RecordingServer(Seen& seen) {
    // The handlers keep a reference to seen, so the caller has to declare it before the server;
    // the server is then destroyed first.
    return LoopbackServer([&seen](httplib::Server& s) {
        auto record = [&seen](const httplib::Request& req, httplib::Response& res) {
            seen.method = req.method;
            seen.body = req.body;
            seen.contentType = req.get_header_value("Content-Type");
            // A header that was not sent gives "", so an empty value here means that no encoding
            // was asked for.
            seen.acceptEncoding = req.get_header_value("Accept-Encoding");
            seen.extra = req.get_header_value("X-Extra");
            // The headers form a multimap and get_header_value returns a single value. The whole
            // range is walked so that a second User-Agent, say one of the library's beside the one
            // from the headers, would show up.
            const auto [first, last] = req.headers.equal_range("User-Agent");
            for (auto header = first; header != last; ++header) seen.userAgents.push_back(header->second);
            res.set_content(kCompressible, "text/plain");
        };
        s.Get("/cgi-bin/clbk.cgi", record);
        s.Post("/cgi-bin/clbk.cgi", record);
    });
}

TEST(CurlTransferRequest, PostSendsTheFormBodyAsGivenWithTheOneUserAgentOfTheHeaders) {
    Seen seen;
    LoopbackServer server = RecordingServer(seen);
    HeadlessEventLoop loop;
    CurlTransfer transfer(loop, kQuick);

    // The body ends in "%20" to show that it is neither decoded nor escaped again; a second
    // escaping would turn it into "%2520". The headers name no content type, so the form type
    // checked below comes from the transfer itself.
    const Report report = ExecuteAndWait(loop, transfer, server.url("/cgi-bin/clbk.cgi"), "POST", "call=PA3XY%20",
                                         kUserAgentHeader + "x-extra: ja\r\n");

    ASSERT_EQ(report.states, std::vector<int>{icResponseCompleted});
    EXPECT_EQ(report.body(), kCompressible);
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.body, "call=PA3XY%20");
    EXPECT_EQ(seen.contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(seen.userAgents, std::vector<std::string>{"Mozilla/4.0 (compatible;MSIE 6.0; Windows NT 5.1)"});
    EXPECT_EQ(seen.extra, "ja");
    EXPECT_EQ(seen.acceptEncoding, "") << "no compressed encoding is asked for";
}

TEST(CurlTransferRequest, OpenURLSendsOneUserAgentAndAsksForNoCompression) {
    Seen seen;
    LoopbackServer server = RecordingServer(seen);
    HeadlessEventLoop loop;
    CurlTransfer transfer(loop, kQuick);

    EXPECT_EQ(transfer.OpenURL(server.url("/cgi-bin/clbk.cgi")), kCompressible);
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.acceptEncoding, "");
    // Only the number is checked, since OpenURL is given no headers and the test does not fix
    // which value is sent.
    EXPECT_EQ(seen.userAgents.size(), 1u);
}

// The proxy would answer by itself with the body "proxy", so a request that went through it would
// show both in the body and in the count of accepted connections.
TEST(CurlTransferRequest, IgnoresAProxyNamedInTheEnvironment) {
    RawServer proxy("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nproxy", RawServer::After::Close);
    Seen seen;
    LoopbackServer server = RecordingServer(seen);
    struct Environment {
        explicit Environment(const std::string& proxyUrl) {
            for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
                ::setenv(name, proxyUrl.c_str(), 1);
            }
        }
        // Removes the variables however the test ends, so that later tests in this program do not
        // inherit them. The object is made before the transfer, so they are already set when
        // libcurl could first read them.
        ~Environment() {
            for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);
        }
    } environment(proxy.url());
    HeadlessEventLoop loop;
    CurlTransfer transfer(loop, kQuick);

    EXPECT_EQ(transfer.OpenURL(server.url("/cgi-bin/clbk.cgi")), kCompressible);
    EXPECT_EQ(proxy.accepted(), 0);
}

// ---------------------------------------------------------------------------
// Transport failures: OpenURL raises the number, Execute reports state 11.

struct Scenario {
    // A shared_ptr<void> can own any kind of server and still runs the right destructor, because
    // the deleter is fixed when the pointer is made. It is null for an address that nobody serves.
    std::shared_ptr<void> server;  // keeps whatever serves the address alive
    std::string url;
};

// The scenario is given as a function so that its server starts inside the test that uses it.
// Parameters are made when the tests are registered, and a ready server in each would then run
// through the whole program.
struct FailureCase {
    const char* name;
    std::function<Scenario()> make;
    TransferOptions options;
    int expected;
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

// Works for any class with a url() method. The arguments are taken by value and handed to the
// constructor.
template <class Server, class... Args>
Scenario Serve(Args... args) {
    auto server = std::make_shared<Server>(args...);
    return {server, server->url()};
}

// Announces 100 bytes but sends 3. Closing after this is therefore a connection lost in the body,
// and holding it open is a stall.
const std::string kPartialAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc";

class TransportFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(TransportFailureTest, OpenURLRaisesTheFailureNumber) {
    // Declared before the transfer so that the server outlives it.
    const Scenario scenario = GetParam().make();
    HeadlessEventLoop loop;
    CurlTransfer transfer(loop, GetParam().options);
    Report report;
    Record(transfer, report);

    EXPECT_EQ(OpenFailure(transfer, scenario.url), GetParam().expected);
    loop.pump();
    EXPECT_TRUE(report.states.empty()) << "OpenURL reports no state";
}

TEST_P(TransportFailureTest, ExecuteReportsState11WithTheFailureNumber) {
    const Scenario scenario = GetParam().make();
    HeadlessEventLoop loop;
    CurlTransfer transfer(loop, GetParam().options);

    const Report report = ExecuteAndWait(loop, transfer, scenario.url);

    EXPECT_EQ(report.states, std::vector<int>{icError});
    EXPECT_EQ(report.code, GetParam().expected);
    EXPECT_NE(report.info, "");
    // After a failure there is nothing to read, not even the part that did arrive, such as the
    // "abc" of kPartialAnswer.
    EXPECT_EQ(transfer.GetChunk(1024, icString), "");
}

// The expected number depends on the phase in which the time runs out, not on which limit was hit.
// While the name is being resolved it is kHostNotFound, while connecting kCannotConnect, and after
// that kTimedOut.
INSTANTIATE_TEST_SUITE_P(
    Failures, TransportFailureTest,
    ::testing::Values(
        FailureCase{"Refused",
                    [] {
                        return Scenario{nullptr, "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/"};
                    },
                    kQuick, kCannotConnect},
        FailureCase{"ConnectTimeOut", [] { return Serve<FullBacklog>(); }, {300, 5000}, kCannotConnect},
        // The name is resolved (see test_resolver.hpp), then connecting
        // takes the time.
        FailureCase{"ConnectTimeOutAfterTheNameResolved",
                    [] {
                        auto backlog = std::make_shared<FullBacklog>();
                        // Here connecting may take 5000, but the transfer as a whole is over at
                        // 300. The result is still kCannotConnect and not kTimedOut, because no
                        // connection was made.
                        return Scenario{backlog, backlog->url("backlog.test")};
                    },
                    {5000, 300},
                    kCannotConnect},
        FailureCase{"HostNotFound",
                    [] {
                        return Scenario{nullptr, "http://nohost.invalid/"};
                    },
                    kQuick, kHostNotFound},
        // The resolver does not answer within the time of the transfer.
        FailureCase{"ResolvingTimesOut",
                    [] {
                        return Scenario{nullptr, "http://registry.stalled.test/"};
                    },
                    {5000, 300},
                    kHostNotFound},
        FailureCase{"ClosedWithoutAnswer", [] { return Serve<RawServer>("", RawServer::After::Close); }, kQuick,
                    kConnectionClosed},
        FailureCase{"ResetWithoutAnswer", [] { return Serve<RawServer>("", RawServer::After::Reset); }, kQuick,
                    kConnectionClosed},
        FailureCase{"ClosedInTheBody", [] { return Serve<RawServer>(kPartialAnswer, RawServer::After::Close); }, kQuick,
                    kConnectionClosed},
        FailureCase{"SilentServer", [] { return Serve<RawServer>("", RawServer::After::Hold); }, kQuick, kTimedOut},
        FailureCase{"StalledInTheBody", [] { return Serve<RawServer>(kPartialAnswer, RawServer::After::Hold); }, kQuick,
                    kTimedOut}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Names under .invalid (RFC 6761) never resolve: a request for one fails as
// for a host not found, with libcurl's own words, and never reaches libcurl.

// Counts what a transfer on libcurl's handle asks of the loop: socket
// watches and starts of single-shot timers.
class CountingLoop : public HeadlessEventLoop {
public:
    int watches = 0;
    int timerStarts = 0;

    std::unique_ptr<SocketWatch> watchSocket(int socket, int events, std::function<void(int ready)> ready) override {
        // Counts the call and leaves the work to the base class, so the loop behaves as usual for
        // the transfer under test.
        ++watches;
        return HeadlessEventLoop::watchSocket(socket, events, std::move(ready));
    }
    // The timer is wrapped because only starts are of interest: a transfer may create a timer
    // without ever making a request.
    std::unique_ptr<SingleShotTimer> createSingleShotTimer(std::function<void()> fire) override {
        class Counted : public SingleShotTimer {
        public:
            Counted(std::unique_ptr<SingleShotTimer> timer, int& starts) : timer_(std::move(timer)), starts_(starts) {}
            void start(int delayMs) override {
                ++starts_;
                timer_->start(delayMs);
            }
            void stop() override { timer_->stop(); }

        private:
            std::unique_ptr<SingleShotTimer> timer_;
            // Refers to the counter in the loop, so the loop must outlive the timers it has handed
            // out.
            int& starts_;
        };
        return std::make_unique<Counted>(HeadlessEventLoop::createSingleShotTimer(std::move(fire)), timerStarts);
    }
};

class InvalidHost : public ::testing::TestWithParam<const char*> {
protected:
    Text url() const { return Text("http://") + GetParam() + "/callbook/cgi-bin/callboek.cgi?roepnaam=PA3XYZ"; }
    // As libcurl says it of a host it cannot resolve.
    Text info() const {
        const Text hostAndPort = GetParam();
        // The port is cut off, since the message names only the host: "telefoongids.invalid:8080"
        // gives "telefoongids.invalid". Without a colon find returns npos and substr keeps the
        // whole text. Capitals and a final dot stay as they were given.
        return "Host niet gevonden: Could not resolve host: " + hostAndPort.substr(0, hostAndPort.find(':'));
    }
};

TEST_P(InvalidHost, OpenURLRaisesHostNotFound) {
    HeadlessEventLoop loop;
    CurlTransfer transfer(loop, kQuick);
    try {
        transfer.OpenURL(url());
        ADD_FAILURE() << "no failure";
    } catch (const StepFailure& failure) {
        EXPECT_EQ(failure.number(), kHostNotFound);
        // The text is compared as well as the number, so that a host refused beforehand cannot be
        // told from one that libcurl failed to resolve.
        EXPECT_EQ(Text(failure.what()), info());
    }
}

TEST_P(InvalidHost, ExecuteReportsHostNotFoundWithoutAskingLibcurl) {
    CountingLoop loop;
    CurlTransfer transfer(loop, kQuick);

    const Report report = ExecuteAndWait(loop, transfer, url());

    EXPECT_EQ(report.states, std::vector<int>{icError});
    EXPECT_EQ(report.code, kHostNotFound);
    EXPECT_EQ(report.info, info());
    // Together with the timer count this shows that the request was answered without libcurl: a
    // transfer on its handle would have started a timer or watched a socket.
    EXPECT_EQ(loop.watches, 0);
    EXPECT_EQ(loop.timerStarts, 0) << "the request went on libcurl's handle";
}

INSTANTIATE_TEST_SUITE_P(Names, InvalidHost,
                         ::testing::Values("nohost.invalid", "EZAT.INVALID", "veron.invalid.", "invalid",
                                           "telefoongids.invalid:8080"),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so each
                             // character that is not a letter becomes '_': "nohost.invalid" gives
                             // "nohost_invalid" and "veron.invalid." gives "veron_invalid_".
                             std::string name;
                             for (const char c : std::string(info.param)) name += IsLetter(c) ? c : '_';
                             return name;
                         });

// ---------------------------------------------------------------------------
// A body longer than kMaxAnswerBytes fails the transfer, however it is sent.

// Serves every GET and POST with `length` bytes, announced by Content-Length.
Scenario AnnouncedBody(std::size_t length) {
    auto server = std::make_shared<LoopbackServer>([length](httplib::Server& s) {
        auto answer = [length](const httplib::Request&, httplib::Response& res) {
            // The library calls the provider again until `length` bytes are sent, each time with
            // the number still left. A body of 16 MiB takes 256 blocks of 65536 bytes; one byte
            // more takes a 257th call that writes a single byte. A failed write returns false,
            // which ends the answer once the client has hung up.
            res.set_content_provider(length, "application/octet-stream",
                                     [](std::size_t, std::size_t left, httplib::DataSink& sink) {
                                         static const std::string kBlock(65536, 'x');
                                         return sink.write(kBlock.data(), std::min(left, kBlock.size()));
                                     });
        };
        s.Get(".*", answer);
        s.Post(".*", answer);
    });
    return {server, server->url()};
}

// Serves a chunked body that never ends.
Scenario EndlessChunkedBody() {
    auto server = std::make_shared<LoopbackServer>([](httplib::Server& s) {
        auto answer = [](const httplib::Request&, httplib::Response& res) {
            // sink.done() is never called, so the body has no end. Sending stops when a write
            // fails because the client has cut the connection.
            res.set_chunked_content_provider("application/octet-stream", [](std::size_t, httplib::DataSink& sink) {
                static const std::string kBlock(65536, 'x');
                return sink.write(kBlock.data(), kBlock.size());
            });
        };
        s.Get(".*", answer);
        s.Post(".*", answer);
    });
    return {server, server->url()};
}

// A body of `length` bytes that ends where the connection is closed.
Scenario UnannouncedBody(std::size_t length) {
    // With no Content-Length the close marks the proper end of the body, unlike in kPartialAnswer.
    // The client cannot know the size beforehand and has to notice the limit while the bytes come
    // in.
    return Serve<RawServer>("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(length, 'x'),
                            RawServer::After::Close);
}

struct SizeCase {
    const char* name;
    std::function<Scenario()> make;
    bool tooLarge;  // otherwise the body arrives whole, kMaxAnswerBytes long
    friend void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }
};

class AnswerSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(AnswerSizeTest, OpenURL) {
    const Scenario scenario = GetParam().make();
    HeadlessEventLoop loop;
    // Ten times the transfer time of kQuick, so that moving 16 MiB on a slow machine does not end
    // as a timeout instead of the result under test.
    CurlTransfer transfer(loop, {1000, 10000});
    if (GetParam().tooLarge) {
        EXPECT_EQ(OpenFailure(transfer, scenario.url), kTooLarge);
    } else {
        EXPECT_EQ(transfer.OpenURL(scenario.url), Text(kMaxAnswerBytes, 'x'));
    }
}

TEST_P(AnswerSizeTest, Execute) {
    const Scenario scenario = GetParam().make();
    HeadlessEventLoop loop;
    CurlTransfer transfer(loop, {1000, 10000});
    const Report report = ExecuteAndWait(loop, transfer, scenario.url);
    if (GetParam().tooLarge) {
        EXPECT_EQ(report.states, std::vector<int>{icError});
        EXPECT_EQ(report.code, kTooLarge);
        // rfind from position 0 can only match at the very start, so this checks the beginning of
        // the message and leaves open what follows it.
        EXPECT_EQ(report.info.rfind("Antwoord groter dan 16 MiB", 0), 0u) << report.info;
    } else {
        EXPECT_EQ(report.states, std::vector<int>{icResponseCompleted});
        EXPECT_EQ(report.body().size(), kMaxAnswerBytes);
    }
}

// The limit is tested from both sides: exactly kMaxAnswerBytes arrives whole and one byte more
// fails, with and without an announced length. The endless body must fail on its size, as it never
// completes.
INSTANTIATE_TEST_SUITE_P(
    Bodies, AnswerSizeTest,
    ::testing::Values(SizeCase{"AnnouncedAtTheCap", [] { return AnnouncedBody(kMaxAnswerBytes); }, false},
                      SizeCase{"UnannouncedAtTheCap", [] { return UnannouncedBody(kMaxAnswerBytes); }, false},
                      SizeCase{"AnnouncedOneByteMore", [] { return AnnouncedBody(kMaxAnswerBytes + 1); }, true},
                      SizeCase{"Announced50MB", [] { return AnnouncedBody(50'000'000); }, true},
                      SizeCase{"UnannouncedOneByteMore", [] { return UnannouncedBody(kMaxAnswerBytes + 1); }, true},
                      SizeCase{"EndlessChunks", [] { return EndlessChunkedBody(); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Addresses that cannot be asked fail at once, without a connection.

struct AddressCase {
    const char* name;
    std::string url;  // "PORT" stands for the port of a listening server
    friend void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }
};

class BadAddressTest : public ::testing::TestWithParam<AddressCase> {
protected:
    // Puts the real port in place of the marker, so that a request wrongly sent would reach the
    // server and be counted. Addresses without the marker, such as "" or the file address, are
    // used as they are; replace at npos would throw.
    std::string address() const {
        std::string url = GetParam().url;
        const std::size_t at = url.find("PORT");
        if (at != std::string::npos) url.replace(at, 4, std::to_string(server.port()));
        return url;
    }

    // Would answer any request with a good page, so a failure in these tests cannot come from the
    // server.
    RawServer server{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", RawServer::After::Close};
    HeadlessEventLoop loop;
    CurlTransfer transfer{loop, kQuick};
};

TEST_P(BadAddressTest, FailsWithoutTouchingTheNetwork) {
    Report report;
    Record(transfer, report);

    EXPECT_EQ(OpenFailure(transfer, address()), kBadAddress);
    try {
        // Execute raises a bad address at once, in the call itself, and not later through
        // StateChanged as it does with a transport failure.
        transfer.Execute(address(), "POST", "call=PA3XY", kUserAgentHeader);
        ADD_FAILURE() << "Execute sent the request";
    } catch (const StepFailure& failure) {
        EXPECT_EQ(failure.number(), kBadAddress);
    }
    loop.pump();
    EXPECT_TRUE(report.states.empty());
    EXPECT_EQ(server.accepted(), 0);
}

// The NulByte address is given with its length, 25, because a string made from the bare literal
// would stop at the NUL and lose the "b". The LineBreak address would add a header line to the
// request if it were sent as it stands.
INSTANTIATE_TEST_SUITE_P(
    Addresses, BadAddressTest,
    ::testing::Values(AddressCase{"Https", "https://127.0.0.1:PORT/"}, AddressCase{"Ftp", "ftp://127.0.0.1:PORT/"},
                      AddressCase{"File", "file:///etc/hostname"}, AddressCase{"NoScheme", "127.0.0.1:PORT/"},
                      AddressCase{"Empty", ""}, AddressCase{"NoHost", "http://:PORT/cgi-bin/clbk.cgi"},
                      AddressCase{"SchemeOnly", "http://"}, AddressCase{"Blank", "http://127.0.0.1:PORT/a b"},
                      AddressCase{"LineBreak", "http://127.0.0.1:PORT/\r\nX-Injected: 1"},
                      AddressCase{"NulByte", std::string("http://127.0.0.1:PORT/a\0b", 25)}),
    [](const auto& info) { return std::string(info.param.name); });

// An unknown operation is refused in the same way as a bad address, with the same number and
// before any connection, although the address itself is good.
TEST(CurlTransferExecute, AnOperationOtherThanGetOrPostIsABadAddress) {
    RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", RawServer::After::Close);
    HeadlessEventLoop loop;
    CurlTransfer transfer(loop, kQuick);
    try {
        transfer.Execute(server.url(), "DELETE", "", "");
        ADD_FAILURE() << "Execute sent the request";
    } catch (const StepFailure& failure) {
        EXPECT_EQ(failure.number(), kBadAddress);
    }
    EXPECT_EQ(server.accepted(), 0);
}

// ---------------------------------------------------------------------------
// Redirects (tests/transport/redirect_cases.hpp).

class RedirectTest : public ::testing::TestWithParam<testing::RedirectCase> {
protected:
    testing::RedirectServer server;
    HeadlessEventLoop loop;
    CurlTransfer transfer{loop, kQuick};
};

TEST_P(RedirectTest, OpenURL) {
    const testing::RedirectCase& c = GetParam();
    // The resolver's counts run on through the program, so they are noted before the transfer and
    // only the change is judged.
    const int invalidAsked = testing::NamesResolvedUnder("invalid");
    const int namedAsked = c.resolved != nullptr ? testing::NamesResolvedUnder(c.resolved) : 0;
    if (c.body) {
        EXPECT_EQ(transfer.OpenURL(server.url(c.path)), *c.body);
        // "doel" is the page of the redirect's target, so that body goes with exactly one request
        // there. Any other expected body means that the target was not asked.
        EXPECT_EQ(server.targetRequests(), *c.body == "doel" ? 1 : 0);
    } else {
        EXPECT_EQ(OpenFailure(transfer, server.url(c.path)), c.failure);
        EXPECT_EQ(server.targetRequests(), 0);
    }
    EXPECT_EQ(testing::NamesResolvedUnder("invalid"), invalidAsked) << "a resolver was asked for a name under .invalid";
    if (c.resolved != nullptr) {
        // The counterpart of the check above: where a case names a host that must be looked up,
        // the count has to rise. This also shows that the counter does notice lookups.
        EXPECT_GT(testing::NamesResolvedUnder(c.resolved), namedAsked) << "the resolver was not asked";
    }
}

// The callbook's POST is redirected as a GET, checked the same way.
TEST_F(RedirectTest, ExecuteIsNotRedirectedToUserInformation) {
    // Uses the fixture without its parameter, so the test runs once; GetParam() must not be called
    // here.
    const Report refused = ExecuteAndWait(loop, transfer, server.url("/to-user-password"));
    EXPECT_EQ(refused.states, std::vector<int>{icError});
    EXPECT_EQ(refused.code, kBadAddress);
    EXPECT_EQ(server.targetRequests(), 0);

    // The same transfer then follows an ordinary redirect, which shows that the refusal was about
    // the address and that a refused redirect does not spoil the next request.
    const Report followed = ExecuteAndWait(loop, transfer, server.url("/to-absolute"));
    EXPECT_EQ(followed.states, std::vector<int>{icResponseCompleted});
    EXPECT_EQ(followed.body(), "doel");
}

// The callbook's answer redirected to a name under .invalid: reported as a
// first address under .invalid is, in libcurl's own words.
TEST_F(RedirectTest, ExecuteRedirectedToAnInvalidHostReportsItNotFound) {
    const Report report = ExecuteAndWait(loop, transfer, server.url("/to-invalid"));
    EXPECT_EQ(report.states, std::vector<int>{icError});
    EXPECT_EQ(report.code, kHostNotFound);
    // The host in the message is the one the redirect leads to, not the server that was asked
    // first.
    EXPECT_EQ(report.info, "Host niet gevonden: Could not resolve host: ezat.invalid");
}

INSTANTIATE_TEST_SUITE_P(Redirects, RedirectTest, ::testing::ValuesIn(testing::kRedirectCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An https address given directly is refused as a bad address (see BadAddressTest), but a server
// may redirect to one.
TEST(CurlTransferRedirect, LeadsOnToHttps) {
    // Speaks no TLS, so the transfer fails; what counts is that the
    // redirect was followed there.
    RawServer tls("", RawServer::After::Close);
    LoopbackServer server([&tls](httplib::Server& s) {
        s.Get("/to-https", [&tls](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("https://127.0.0.1:" + std::to_string(tls.port()) + "/");
        });
    });
    HeadlessEventLoop loop;
    CurlTransfer transfer(loop, {1000, 300});

    // Which failure it is does not matter here, only that there is one. The proof that the
    // redirect was followed is the one connection counted below.
    EXPECT_TRUE(OpenFailure(transfer, server.url("/to-https")).has_value());
    EXPECT_EQ(tls.accepted(), 1);
}

// ---------------------------------------------------------------------------
// Delivery of the outcome of Execute.

LoopbackServer Pages() {
    // The body tells which operation reached the server: a GET of /a gives "page a" and a POST
    // "posted a". /port answers with the client's own port number, so two equal answers mean that
    // both requests used the same connection.
    return LoopbackServer([](httplib::Server& s) {
        for (const std::string name : {"a", "b", "c"}) {
            // The name is captured by value, because the handler runs long after the loop variable
            // is gone.
            s.Get("/" + name, [name](const httplib::Request&, httplib::Response& res) {
                res.set_content("page " + name, "text/plain");
            });
            s.Post("/" + name, [name](const httplib::Request&, httplib::Response& res) {
                res.set_content("posted " + name, "text/plain");
            });
        }
        s.Get("/port", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::to_string(req.remote_port), "text/plain");
        });
        s.Post("/port", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::to_string(req.remote_port), "text/plain");
        });
    });
}

TEST(CurlTransferExecute, ReportsOnlyWhenTheEventLoopRuns) {
    LoopbackServer server = Pages();
    HeadlessEventLoop loop;
    CurlTransfer transfer(loop, kQuick);
    Report report;
    Record(transfer, report);

    transfer.Execute(server.url("/a"), "POST", "call=PA3XY", kUserAgentHeader);
    EXPECT_TRUE(report.states.empty()) << "raised inside Execute";
    // WaitFor lets the transfer finish but runs no posted task, so the test can see the outcome
    // waiting in the queue before pump() delivers it.
    ASSERT_TRUE(WaitFor(loop, [&] { return loop.pendingTasks() == 1; })) << "the outcome is posted";
    EXPECT_TRUE(report.states.empty()) << "raised off the window thread";

    loop.pump();
    EXPECT_EQ(report.states, std::vector<int>{icResponseCompleted});
    EXPECT_EQ(report.body(), "posted a");
}

TEST(CurlTransferExecute, IsBusyUntilTheOutcomeIsDelivered) {
    LoopbackServer server = Pages();
    HeadlessEventLoop loop;
    CurlTransfer transfer(loop, kQuick);
    Report report;
    Record(transfer, report);

    transfer.Execute(server.url("/a"), "POST", "", "");
    // From here on the network part is over, but the outcome is still in the queue. The transfer
    // must count as busy until it is delivered, or a second Execute could replace a body that the
    // handler has not read yet.
    ASSERT_TRUE(WaitFor(loop, [&] { return loop.pendingTasks() == 1; }));
    try {
        transfer.Execute(server.url("/b"), "POST", "", "");
        ADD_FAILURE() << "a second Execute was accepted";
    } catch (const StepFailure& failure) {
        EXPECT_EQ(failure.number(), kBusy);
    }

    loop.pump();
    transfer.Execute(server.url("/b"), "POST", "", "");
    ASSERT_TRUE(loop.runUntil([&] { return report.states.size() == 2; }, Deadline()));
    // The refused request left no trace: two states, and the bodies of the first and third Execute
    // only.
    EXPECT_EQ(report.body(), "posted aposted b");
}

TEST(CurlTransferExecute, OpenURLMadeMeanwhileWaitsItsTurnAndDeliversNothing) {
    LoopbackServer server = Pages();
    HeadlessEventLoop loop;
    CurlTransfer transfer(loop, kQuick);
    Report report;
    Record(transfer, report);

    transfer.Execute(server.url("/a"), "POST", "", "");
    // When OpenURL returns, the earlier Execute has finished too, and its outcome is the one
    // pending task.
    EXPECT_EQ(transfer.OpenURL(server.url("/b")), "page b");
    EXPECT_TRUE(report.states.empty());
    EXPECT_EQ(loop.pendingTasks(), 1u);

    loop.pump();
    EXPECT_EQ(report.states, std::vector<int>{icResponseCompleted});
    // The body fetched by OpenURL in between must not replace the one that GetChunk hands out for
    // Execute.
    EXPECT_EQ(report.body(), "posted a");
}

TEST(CurlTransferExecute, TheHandlerCanStartANewOpenURLAndExecute) {
    LoopbackServer server = Pages();
    HeadlessEventLoop loop;
    CurlTransfer transfer(loop, kQuick);
    Report report;
    Text openedInside;
    transfer.StateChanged = [&](int state) {
        report.states.push_back(state);
        for (;;) {
            report.chunks.push_back(transfer.GetChunk(1024, icString));
            if (report.chunks.back().empty()) break;
        }
        // Only the first completion starts new requests; without this condition each completion
        // would start another. Execute works here only if the transfer is no longer busy when it
        // calls the handler, as it would otherwise raise kBusy.
        if (report.states.size() == 1) {
            openedInside = transfer.OpenURL(server.url("/b"));
            transfer.Execute(server.url("/c"), "POST", "call=PA3XY", kUserAgentHeader);
        }
    };

    transfer.Execute(server.url("/a"), "POST", "call=PA3XY", kUserAgentHeader);
    ASSERT_TRUE(loop.runUntil([&] { return report.states.size() == 2; }, Deadline()));

    EXPECT_EQ(report.states, (std::vector<int>{icResponseCompleted, icResponseCompleted}));
    EXPECT_EQ(openedInside, "page b");
    EXPECT_EQ(report.body(), "posted aposted c");
}

TEST(CurlTransferExecute, ConsecutiveRequestsShareOneConnection) {
    LoopbackServer server = Pages();
    HeadlessEventLoop loop;
    CurlTransfer transfer(loop, kQuick);

    const Text first = transfer.OpenURL(server.url("/port"));
    const Report posted = ExecuteAndWait(loop, transfer, server.url("/port"));
    const Text third = transfer.OpenURL(server.url("/port"));

    // Makes the comparisons below mean something, as empty answers would be equal too.
    EXPECT_NE(first, "");
    EXPECT_EQ(posted.body(), first);
    EXPECT_EQ(third, first);
}

// The window's menu commands fetch through the other instance while the
// association's answer is awaited: that request goes on meanwhile.
TEST(CurlTransferExecute, GoesOnWhileTheOtherInstanceFetches) {
    // Set by the handler of the POST and read by that of /slow, which may run on different
    // threads.
    std::atomic<bool> posted = false;
    LoopbackServer server([&posted](httplib::Server& s) {
        s.Post("/a", [&posted](const httplib::Request&, httplib::Response& res) {
            posted = true;
            res.set_content("posted a", "text/plain");
        });
        s.Get("/slow", [&posted](const httplib::Request&, httplib::Response& res) {
            // /slow holds its answer until the POST has arrived. If the first instance stood still
            // during the other's fetch, the wait would end after 5 s with "zonder post". That is
            // within the 10000 allowed to inet, so the test would fail on the text and not on a
            // timeout.
            const auto limit = Clock::now() + std::chrono::seconds(5);
            while (!posted && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            res.set_content(posted ? "na de post" : "zonder post", "text/plain");
        });
    });
    HeadlessEventLoop loop;
    CurlTransfer inet1(loop, kQuick);
    CurlTransfer inet(loop, {1000, 10000});
    Report report;
    Record(inet1, report);

    inet1.Execute(server.url("/a"), "POST", "call=PA3XY", kUserAgentHeader);
    EXPECT_EQ(inet.OpenURL(server.url("/slow")), "na de post");
    EXPECT_TRUE(report.states.empty()) << "delivered while the other instance fetched";

    ASSERT_TRUE(loop.runUntil([&] { return !report.states.empty(); }, Deadline()));
    EXPECT_EQ(report.states, std::vector<int>{icResponseCompleted});
    EXPECT_EQ(report.body(), "posted a");
}

TEST(CurlTransferExecute, TheInstancesShareTheirConnections) {
    LoopbackServer server = Pages();
    HeadlessEventLoop loop;
    CurlTransfer inet1(loop, kQuick);
    CurlTransfer inet(loop, kQuick);

    const Text first = inet1.OpenURL(server.url("/port"));
    const Report posted = ExecuteAndWait(loop, inet1, server.url("/port"));
    // The second instance has made no request before, so getting the same port means that it took
    // over the connection opened by the first.
    EXPECT_EQ(inet.OpenURL(server.url("/port")), first);
    EXPECT_EQ(posted.body(), first);
}

// ---------------------------------------------------------------------------
// Waiting in OpenURL.

// Counts whileFetching and posts a task from inside it, as a window's timer
// tick could.
class WatchingLoop : public HeadlessEventLoop {
public:
    // Atomic because the server's handler reads it from another thread. tasksRun is touched only
    // on the thread that runs the loop.
    std::atomic<int> fetchTicks = 0;
    int tasksRun = 0;

    void whileFetching() override {
        // Posts on the first tick only, so that the fetch adds exactly one task however long it
        // waits.
        if (++fetchTicks == 1) post([this] { ++tasksRun; });
    }
};

TEST(CurlTransferOpenURL, KeepsTheWindowAliveButRunsNoPostedTask) {
    WatchingLoop loop;
    // Answers only once the fetch has been waiting for a few ticks.
    LoopbackServer server([&loop](httplib::Server& s) {
        s.Get("/slow", [&loop](const httplib::Request&, httplib::Response& res) {
            const auto limit = Clock::now() + std::chrono::seconds(5);
            while (loop.fetchTicks < 3 && Clock::now() < limit) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            res.set_content("traag", "text/plain");
        });
    });
    CurlTransfer transfer(loop, {1000, 10000});
    loop.post([&loop] { ++loop.tasksRun; });

    EXPECT_EQ(transfer.OpenURL(server.url("/slow")), "traag");

    EXPECT_GE(loop.fetchTicks.load(), 3);
    EXPECT_EQ(loop.tasksRun, 0);
    // One task was posted before the fetch and one from inside it. Both must still be waiting and
    // run only in the pump() below.
    EXPECT_EQ(loop.pendingTasks(), 2u);
    loop.pump();
    EXPECT_EQ(loop.tasksRun, 2);
}

// ---------------------------------------------------------------------------
// Stopping, as a program does that is ending: what is in flight is cut off,
// and nothing is asked any more.

// A server whose answer is held until the test ends.
class HeldAnswer {
public:
    // Each request for /hold sets entered and then waits for release_, for at most 20 s. The tests
    // allow the transfer 30000, so within that wait only stop() ends it, not a timeout of its own.
    HeldAnswer()
        : server_([this](httplib::Server& s) {
              const auto hold = [this](const httplib::Request&, httplib::Response& res) {
                  entered = true;
                  const auto limit = Clock::now() + std::chrono::seconds(20);
                  while (!release_ && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                  res.set_content("te laat", "text/plain");
              };
              s.Get("/hold", hold);
              s.Post("/hold", hold);
          }) {}
    // Runs before the members are destroyed, so a waiting handler is let go before the server is
    // taken down.
    ~HeldAnswer() { release_ = true; }

    Text url() const { return server_.url("/hold"); }
    std::atomic<bool> entered = false;

private:
    std::atomic<bool> release_ = false;
    // Declared after the flags so that it is destroyed before them; its handlers use both.
    LoopbackServer server_;
};

// Stops the transfer from inside the fetch, once the server holds the
// request.
class StoppingLoop : public HeadlessEventLoop {
public:
    explicit StoppingLoop(const HeldAnswer& server) : server_(server) {}
    // Set after construction, because the transfer needs the loop to be made first. Until then a
    // tick does nothing.
    CurlTransfer* transfer = nullptr;

    void whileFetching() override {
        // entered stays true once it is set, so a further tick would call stop() again.
        if (server_.entered && transfer != nullptr) transfer->stop();
    }

private:
    const HeldAnswer& server_;
};

// Every request after the stop fails at once, without asking anyone.
void ExpectEveryRequestStopped(HeadlessEventLoop& loop, CurlTransfer& transfer, const Text& url) {
    const auto before = Clock::now();
    EXPECT_EQ(OpenFailure(transfer, url), kStopped);
    try {
        transfer.Execute(url, "POST", "call=PA3XY", kUserAgentHeader);
        ADD_FAILURE() << "Execute went out";
    } catch (const StepFailure& failure) {
        EXPECT_EQ(failure.number(), kStopped);
    }
    // The server would hold its answer for up to 20 s, so a request that really went out could not
    // return within these 5 s.
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(5)) << "they waited for the server";
    loop.pump();
}

TEST(CurlTransferStop, CutsOffTheOpenURLInFlightAndEveryRequestAfterIt) {
    HeldAnswer server;
    StoppingLoop loop(server);
    CurlTransfer transfer(loop, {1000, 30000});
    loop.transfer = &transfer;
    EXPECT_EQ(OpenFailure(transfer, server.url()), kStopped);
    ExpectEveryRequestStopped(loop, transfer, server.url());
}

TEST(CurlTransferStop, ReportsTheExecuteInFlightAsFailed) {
    HeldAnswer server;
    HeadlessEventLoop loop;
    CurlTransfer transfer(loop, {1000, 30000});
    Report report;
    Record(transfer, report);
    transfer.Execute(server.url(), "POST", "call=PA3XY", kUserAgentHeader);
    // The stop must hit a request that the server already has; stopping earlier would test a
    // different case.
    ASSERT_TRUE(WaitFor(loop, [&] { return server.entered.load(); }));
    transfer.stop();
    // Unlike a request made after the stop, the one in flight does not raise: it is reported
    // through the loop as an error.
    EXPECT_TRUE(loop.runUntil([&] { return !report.states.empty(); }, Deadline()));
    EXPECT_EQ(report.states, std::vector<int>{icError});
    EXPECT_EQ(report.code, kStopped);
    EXPECT_EQ(report.info, "Overdracht gestopt");
    // The report has been checked, and the handler must not add to it during the requests that
    // follow.
    transfer.StateChanged = nullptr;
    ExpectEveryRequestStopped(loop, transfer, server.url());
}

// ---------------------------------------------------------------------------
// Destruction.

TEST(CurlTransferDestruction, CancelsTheExecuteInFlightAndDeliversNothing) {
    std::atomic<bool> entered = false, release = false, answered = false;
    LoopbackServer server([&](httplib::Server& s) {
        s.Post("/hold", [&](const httplib::Request&, httplib::Response& res) {
            entered = true;
            const auto limit = Clock::now() + std::chrono::seconds(10);
            while (!release && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            answered = true;
            res.set_content("te laat", "text/plain");
        });
    });
    // Lets the held handler go at the end of the test, also when an ASSERT returns early. It is
    // declared after the server and so runs before the server's destructor.
    struct Release {
        std::atomic<bool>& flag;
        ~Release() { flag = true; }
    } releaseAtEnd{release};
    HeadlessEventLoop loop;
    Report report;
    {
        CurlTransfer transfer(loop, {1000, 30000});
        Record(transfer, report);
        transfer.Execute(server.url("/hold"), "POST", "call=PA3XY", kUserAgentHeader);
        ASSERT_TRUE(WaitFor(loop, [&] { return entered.load(); }));
    }
    // The handler sets answered only after its release or after 10 s. Still false here, it shows
    // that destroying the transfer cut the request off.
    EXPECT_FALSE(answered.load()) << "the destructor waited for the answer";

    // Runs the loop for 50 ms with a condition that never holds, to give a stray report the time
    // to arrive. The result is of no interest.
    loop.runUntil([] { return false; }, Clock::now() + std::chrono::milliseconds(50));
    EXPECT_TRUE(report.states.empty());
}

TEST(CurlTransferDestruction, DropsAnOutcomeAlreadyPosted) {
    LoopbackServer server = Pages();
    HeadlessEventLoop loop;
    Report report;
    {
        CurlTransfer transfer(loop, kQuick);
        Record(transfer, report);
        transfer.Execute(server.url("/a"), "POST", "", "");
        // The outcome is in the queue when the transfer is destroyed. The task left behind must
        // then neither call the handler nor use the transfer, which pump() brings to light.
        ASSERT_TRUE(WaitFor(loop, [&] { return loop.pendingTasks() == 1; }));
    }
    loop.pump();
    EXPECT_TRUE(report.states.empty());
}

}  // namespace
}  // namespace korvex
