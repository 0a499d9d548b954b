// libcurl is loaded at the first transfer, not when a transfer component is
// made. A program of its own, so that no other test has loaded it before.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "headless/headless_event_loop.hpp"
#include "tests/support/loopback_server.hpp"
#include "transport/curl_transfer.hpp"

namespace korvex {
namespace {

bool CurlMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("/libcurl") != std::string::npos) return true;
    }
    return false;
}

TEST(CurlLoading, TheLibraryIsLoadedByTheFirstTransferOnly) {
    testing::LoopbackServer server([](httplib::Server& s) {
        s.Get("/page", [](const httplib::Request&, httplib::Response& res) { res.set_content("ja", "text/plain"); });
    });
    HeadlessEventLoop loop;
    CurlTransfer inet1(loop);
    CurlTransfer inet(loop);
    loop.pump();
    EXPECT_FALSE(CurlMapped()) << "loaded before any transfer";

    EXPECT_EQ(inet.OpenURL(server.url("/page")), "ja");
    EXPECT_TRUE(CurlMapped());
}

}  // namespace
}  // namespace korvex
