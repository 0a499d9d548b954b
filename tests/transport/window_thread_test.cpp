// libcurl's callbacks run on the window thread only, which made the
// transfer or the download: in debug and sanitizer builds one that runs on
// another thread ends the program at once, naming itself. Release builds
// do not check.
#include "transport/window_thread.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <thread>

#include "headless/headless_event_loop.hpp"
#include "tests/support/loopback_server.hpp"
#include "transport/curl_download.hpp"
#include "transport/curl_transfer.hpp"

namespace korvex {
namespace {

#if KORVEX_THREAD_CHECKS

using testing::LoopbackServer;

// Made on this thread, served on another: the ports and the loop, and what
// the other thread does with them.
struct Misuse {
    const char* name;
    std::function<void(HeadlessEventLoop& loop, const std::string& url)> run;
    friend void PrintTo(const Misuse& m, std::ostream* os) { *os << m.name; }
};

void OnAnotherThread(const std::function<void()>& work) { std::thread(work).join(); }

const Misuse kMisuses[] = {
    {"OpenURL",
     [](HeadlessEventLoop& loop, const std::string& url) {
         CurlTransfer transfer(loop, {1000, 2000});
         OnAnotherThread([&] { transfer.OpenURL(url); });
     }},
    {"ExecuteServedByAnotherLoop",
     [](HeadlessEventLoop& loop, const std::string& url) {
         CurlTransfer transfer(loop, {1000, 2000});
         transfer.Execute(url, "POST", "call=PA3XYZ", "");
         OnAnotherThread(
             [&] { loop.runUntil([] { return false; }, HeadlessEventLoop::Clock::now() + std::chrono::seconds(2)); });
     }},
    {"Download",
     [](HeadlessEventLoop& loop, const std::string& url) {
         CurlDownload download(loop, {1000, 2000});
         OnAnotherThread([&] {
             const auto running = download.get(url, {[](const Text&, std::int64_t) {}, [](int, const Text&) {}});
             loop.runUntil([] { return false; }, HeadlessEventLoop::Clock::now() + std::chrono::seconds(2));
         });
     }},
};

class WindowThreadDeathTest : public ::testing::TestWithParam<Misuse> {};

TEST_P(WindowThreadDeathTest, ACallbackOffItEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    LoopbackServer server([](httplib::Server& s) {
        const auto answer = [](const httplib::Request&, httplib::Response& res) {
            res.set_content("pagina", "text/plain");
        };
        s.Get("/page", answer);
        s.Post("/page", answer);
    });
    EXPECT_DEATH(
        {
            HeadlessEventLoop loop;
            GetParam().run(loop, server.url("/page"));
        },
        "ran off the window thread");
}

INSTANTIATE_TEST_SUITE_P(Misuses, WindowThreadDeathTest, ::testing::ValuesIn(kMisuses),
                         [](const auto& info) { return std::string(info.param.name); });

#endif

}  // namespace
}  // namespace korvex
