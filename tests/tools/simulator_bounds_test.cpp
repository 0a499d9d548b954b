// What any local user can throw at the korvex-sources-simulator process:
// floods of requests, request and header lines without end, chunked bodies
// without end, Range headers that ask for a long page many times over, and
// hundreds of connections at once. The process's peak resident set and the
// connections it holds stay within its bounds, and it goes on serving.
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/process_status.hpp"
#include "tests/tools/simulator_process.hpp"
#include "tools/sources-simulator/sources_simulator.hpp"

namespace korvex::simulator {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMiB = 1 << 20;

// A socket connected to 127.0.0.1:port, or -1. A non-blocking one may still
// be on its way.
int Connect(int port, bool blocking) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    if (!blocking) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        close(fd);
        return -1;
    }
    if (blocking) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// Reads and throws away what has arrived; false once the server has closed.
bool Drain(int fd) {
    char buffer[65536];
    while (true) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

// What one client sends: the opening on every connection it opens, then the
// unit over and over, until the volume has gone out over its connections.
// A unit that is a request is sent when the answer to the one before has
// begun to come in, as a client that uses its connection again does.
struct Flood {
    const char* name;
    std::vector<std::string> arguments;  // of the simulator
    std::string opening;
    std::string unit;
    bool unitIsARequest;
    int connections;
    std::size_t volume;         // in all, over every connection
    std::size_t allowedGrowth;  // of the simulator's peak resident set
};

void PrintTo(const Flood& f, std::ostream* os) { *os << f.name; }

// Sends its share of the flood on one connection after the other (the
// server may close one at any time), throwing away what comes back; then
// reads the answers to the last one until the server closes it or it stays
// quiet for a second. Gives up after twenty seconds.
void SendShare(int port, const Flood& flood, std::size_t share) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    std::size_t sent = 0;
    while (sent < share && Clock::now() < deadline) {
        const int fd = Connect(port, true);
        if (fd < 0) return;
        std::string_view pending = flood.opening;
        bool open = true;
        bool requestOut = false;
        while (open && sent < share && Clock::now() < deadline) {
            if (pending.empty()) {
                pollfd answer{fd, POLLIN, 0};
                if (requestOut && poll(&answer, 1, 5000) > 0) open = Drain(fd);
                pending = flood.unit;
                requestOut = false;
            }
            pollfd p{fd, POLLIN | POLLOUT, 0};
            if (!open || poll(&p, 1, 100) <= 0) continue;
            if ((p.revents & (POLLIN | POLLHUP | POLLERR)) != 0) open = Drain(fd);
            if (!open || (p.revents & POLLOUT) == 0) continue;
            const ssize_t n = send(fd, pending.data(), pending.size(), MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                pending.remove_prefix(static_cast<std::size_t>(n));
                requestOut = flood.unitIsARequest && pending.empty();
            } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
                open = false;
            }
        }
        while (open && Clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 1000) <= 0) break;
            open = Drain(fd);
        }
        close(fd);
    }
}

void Send(int port, const Flood& flood) {
    std::vector<std::thread> clients;
    for (int i = 0; i < flood.connections; ++i) {
        clients.emplace_back(SendShare, port, std::cref(flood), flood.volume / flood.connections);
    }
    for (auto& client : clients) client.join();
}

class SimulatorUnderFlood : public ::testing::TestWithParam<Flood> {
protected:
    void SetUp() override {
#ifdef KORVEX_ASAN
        GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine, so the resident set outgrows any bound";
#endif
    }
};

TEST_P(SimulatorUnderFlood, KeepsItsPeakResidentSetWithinItsBoundAndServesOn) {
    SimulatorProcess process(GetParam().arguments);
    ASSERT_TRUE(process.started());
    const int port = process.port();
    ASSERT_GT(port, 0);
    process.discardOutput();
    const std::string status = "/proc/" + std::to_string(process.pid()) + "/status";
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(10, 0);
    ASSERT_TRUE(client.Get("/"));  // what serving at all takes is no growth

    const std::size_t before = testing::StatusBytes(status, "VmHWM:");
    Send(port, GetParam());
    const std::size_t peak = testing::StatusBytes(status, "VmHWM:");
    EXPECT_LE(peak - before, GetParam().allowedGrowth)
        << "peak resident set " << before / kMiB << " MiB before, " << peak / kMiB << " MiB after";

    const auto home = client.Get("/");
    ASSERT_TRUE(home);
    EXPECT_EQ(home->status, 200);
}

// A request to the callbook that ends its connection.
std::string Post(std::size_t bodySize) {
    return "POST /cgi-bin/clbk.cgi HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: text/plain\r\n"
           "Content-Length: " +
           std::to_string(bodySize) + "\r\n\r\ncall=PA3XYZ&x=" + std::string(bodySize - 14, 'x');
}

// The news, asked for sixteen times over in one request.
std::string NewsSixteenTimes() {
    std::string ranges = "bytes=0-";
    for (int i = 1; i < 16; ++i) ranges += ",0-";
    return "GET /software/korvex/news.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: " + ranges + "\r\n\r\n";
}

INSTANTIATE_TEST_SUITE_P(
    Floods, SimulatorUnderFlood,
    ::testing::Values(
        Flood{"ManyRequestsEachWithinTheBound", {}, "", Post(48 * 1024), true, 4, 192 * kMiB, 32 * kMiB},
        Flood{"HeaderLinesWithoutEnd",
              {},
              "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n",
              "X-Filler: " + std::string(8000, 'y') + "\r\n",
              false,
              4,
              256 * kMiB,
              32 * kMiB},
        Flood{"RequestLineWithoutEnd", {}, "GET /", std::string(64 * 1024, 'a'), false, 4, 256 * kMiB, 32 * kMiB},
        Flood{"ChunkedBodyWithoutEnd",
              {},
              "POST /cgi-bin/clbk.cgi HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n",
              "8000\r\n" + std::string(0x8000, 'z') + "\r\n",
              false,
              4,
              256 * kMiB,
              32 * kMiB},
        // The news of 16 MiB, four times; serving the page at all takes a
        // few copies of it.
        Flood{"RangesOfALongPage",
              {"--news", "huge"},
              "",
              NewsSixteenTimes(),
              true,
              1,
              4 * NewsSixteenTimes().size(),
              96 * kMiB}),
    [](const auto& info) { return std::string(info.param.name); });

// The sockets the process holds open.
std::size_t OpenSockets(pid_t pid) {
    const std::string directory = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return 0;
    std::size_t sockets = 0;
    while (const dirent* entry = readdir(dir)) {
        char target[64] = {};
        const std::string link = directory + "/" + entry->d_name;
        if (readlink(link.c_str(), target, sizeof target - 1) > 0 && std::string_view(target).starts_with("socket:")) {
            ++sockets;
        }
    }
    closedir(dir);
    return sockets;
}

TEST(SimulatorConnections, HoldsNoMoreConnectionsAtOnceThanItsBoundAndServesOnceTheyAreGone) {
    SimulatorProcess process({});
    ASSERT_TRUE(process.started());
    const int port = process.port();
    ASSERT_GT(port, 0);
    process.discardOutput();
    const std::size_t listening = OpenSockets(process.pid());

    // Three hundred connections at once, and a look at what the process has
    // taken of them for two and a half seconds: the kernel drops the first
    // attempt of some (its listen queue is short) and tries again after a
    // second.
    std::vector<int> clients;
    for (int i = 0; i < 300; ++i) {
        const int fd = Connect(port, false);
        if (fd >= 0) clients.push_back(fd);
    }
    std::size_t most = 0;
    for (int i = 0; i < 50; ++i) {
        most = std::max(most, OpenSockets(process.pid()));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One more than the bound: the accepting thread holds the next one
    // until a served one ends.
    EXPECT_LE(most - listening, kMaxConnections + 1);
    EXPECT_GE(most - listening, kMaxConnections) << "the bound is there to be used";
    for (const int fd : clients) close(fd);

    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(10, 0);
    const auto home = client.Get("/");
    ASSERT_TRUE(home);
    EXPECT_EQ(home->status, 200);
}

}  // namespace
}  // namespace korvex::simulator
