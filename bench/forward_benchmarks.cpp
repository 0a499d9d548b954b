// The forward: datagrams of WSJT-X sent through the follower's forward to a
// listening socket, 1,000 a second, each one's latency from its send to its
// arrival; beside it a plain UDP relay of a few lines, measured in the same
// run on the same datagrams. Then a QSO Logged whose search is done,
// filled on its way.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/benchmarks.hpp"
#include "bench/table.hpp"
#include "files/unique_fd.hpp"
#include "follow/follower.hpp"
#include "headless/headless_event_loop.hpp"
#include "tools/follow-sender/sender.hpp"

namespace korvex::bench {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A UDP socket on a port of 127.0.0.1 that the system chooses.
UniqueFd BoundSocket(follow::Endpoint& endpoint) {
    UniqueFd fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Addresses and ports go into the socket structure in network byte order, hence htonl here and
    // ntohs below. The port stays 0, which leaves the choice to bind.
    address.sin_addr.s_addr = htonl(follow::Endpoint::kLoopback);
    if (bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("no port");
    }
    socklen_t length = sizeof address;
    // bind does not report the port it picked, so the bound address is read back over the one
    // asked for. Just the port of the caller's endpoint is written; its address stays as it was.
    getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length);
    endpoint.port = ntohs(address.sin_port);
    // Asks for 4 MiB (4 << 20 is 4,194,304 bytes), so that datagrams queue while the reading
    // thread is not scheduled. UDP drops what does not fit, and a drop would count as lost. The
    // system may grant less.
    const int buffer = 4 << 20;
    setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    return fd;
}

sockaddr_in AddressOf(const follow::Endpoint& endpoint) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(endpoint.port);
    address.sin_addr.s_addr = htonl(endpoint.address);
    return address;
}

// The baseline: receive, send on, nothing else.
void PlainRelay(int in, int out, const sockaddr_in& to, const std::atomic<bool>& running) {
    char buffer[65536];
    pollfd ready{in, POLLIN, 0};
    while (running) {
        // The 50 ms limit lets the loop look at running again when nothing comes in. A bare recv
        // would block, and the join after the last datagram would never return.
        if (poll(&ready, 1, 50) <= 0) continue;
        const ssize_t n = recv(in, buffer, sizeof buffer, 0);
        if (n > 0)
            sendto(out, buffer, static_cast<std::size_t>(n), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
}

// The sequence number that a datagram carries in its last 8 bytes.
std::string WithSequence(std::string datagram, std::uint64_t sequence) {
    // Highest byte first: 258 is appended as six zero bytes, then 1 and 2. The datagram is taken
    // by value, so the caller can number the same text again and again.
    for (int shift = 56; shift >= 0; shift -= 8) datagram += static_cast<char>((sequence >> shift) & 0xff);
    return datagram;
}

std::uint64_t SequenceOf(const char* datagram, std::size_t size) {
    std::uint64_t sequence = 0;
    // Needs at least 8 bytes, or size - 8 wraps round; Arrivals drops shorter datagrams first.
    // Without the cast to unsigned char a byte of 0x80 or more could be sign-extended and
    // overwrite the higher bits of the sum.
    for (std::size_t i = size - 8; i < size; ++i) sequence = (sequence << 8) | static_cast<unsigned char>(datagram[i]);
    return sequence;
}

// Receives on fd until `count` have come (or the time is up), writing each
// one's arrival by its sequence number.
void Arrivals(int fd, std::vector<Clock::time_point>& arrived, std::size_t count, Clock::time_point until) {
    char buffer[65536];
    pollfd ready{fd, POLLIN, 0};
    std::size_t got = 0;
    while (got < count && Clock::now() < until) {
        if (poll(&ready, 1, 50) <= 0) continue;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 8) continue;
        const std::uint64_t sequence = SequenceOf(buffer, static_cast<std::size_t>(n));
        // The number comes out of the datagram, so it is checked before it serves as an index. A
        // number that comes twice keeps its later time, and both datagrams count towards got.
        if (sequence < arrived.size()) arrived[sequence] = Clock::now();
        ++got;
    }
}

struct Latencies {
    double median = 0, p99 = 0;
    std::size_t lost = 0;
};

// Both vectors are indexed by sequence number, and arrived must be at least as long as sent. An
// entry still at the default time point never arrived: it counts as lost and stays out of the
// median and the percentile.
Latencies Of(const std::vector<Clock::time_point>& sent, const std::vector<Clock::time_point>& arrived) {
    std::vector<double> seconds;
    Latencies l;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if (arrived[i] == Clock::time_point{}) {
            ++l.lost;
            continue;
        }
        seconds.push_back(std::chrono::duration<double>(arrived[i] - sent[i]).count());
    }
    if (seconds.empty()) throw std::runtime_error("nothing arrived");
    std::sort(seconds.begin(), seconds.end());
    // With an even number of values this takes the upper of the middle two: of 200 sorted values,
    // index 100. The 99th percentile below is then index 198, the second largest.
    l.median = seconds[seconds.size() / 2];
    l.p99 = seconds[std::min(seconds.size() - 1, seconds.size() * 99 / 100)];
    return l;
}

// Korvex following a port and forwarding to a socket, on its own thread.
struct Forwarding {
    // The address that sink's socket reports its port to, so it is declared before sink: members
    // are initialised in this order.
    follow::Endpoint listen, to;
    UniqueFd sink;
    std::atomic<bool> running = true;
    std::atomic<bool> ready = false;
    DisplayTexts record;
    std::thread thread;

    explicit Forwarding(bool found) : sink(BoundSocket(to)) {
        record.lblNaam2 = "J.W. de Vries";
        listen.port = 0;
        // The loop and the follower are created, run and destroyed on this thread. The constructor
        // waits for ready, so its caller can read listen at once.
        thread = std::thread([this, found] {
            HeadlessEventLoop loop;
            follow::Follower follower(loop, listen, 1500ms, [](const follow::Follower::Settled&) {});
            // The first callback hands out the record or null, as found says. The record is a
            // member, so the pointer stays valid until the destructor has joined the thread.
            follower.forward({{to}, logbook::Charset::Ascii, std::nullopt}, 65s,
                             {[this, found](const Text&) { return found ? &record : nullptr; }, [](const Text&) {},
                              [](const follow::LoggedContact&) {}, [](const std::string&) {}});
            // Port 0 was asked for, so the real endpoint is known once the follower exists. It is
            // stored before ready is set, and that atomic store makes it visible to the waiting
            // constructor.
            listen = follower.endpoint();
            ready = true;
            loop.runUntil([this] { return !running; }, Clock::time_point::max());
        });
        while (!ready) std::this_thread::sleep_for(1ms);
    }
    ~Forwarding() {
        // The thread uses the members through this, so it is stopped and joined before any of them
        // is destroyed.
        running = false;
        thread.join();
    }
};

// Arguments: datagrams, per second.
void Forward(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    // The time between two sends: at 1,000 a second, 1,000,000 ns or 1 ms.
    const auto interval = std::chrono::nanoseconds(1'000'000'000 / state.range(1));
    for (auto _ : state) {
        try {
            Forwarding korvex(false);
            follow::Endpoint relayIn, relayOut;
            UniqueFd relayListen = BoundSocket(relayIn), relaySink = BoundSocket(relayOut);
            UniqueFd relaySend(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
            std::atomic<bool> relaying = true;
            const sockaddr_in relayTo = AddressOf(relayOut);
            // std::thread copies its arguments, and an atomic cannot be copied, hence std::cref.
            // Both referenced variables must outlive the join below.
            std::thread relay(PlainRelay, relayListen.get(), relaySend.get(), std::cref(relayTo), std::cref(relaying));

            follow::UdpSender toKorvex(korvex.listen), toRelay(relayIn);
            const std::string status =
                follow::WriteDatagram(follow::Message{3, "WSJT-X", follow::Station(toKorvex).statusWith("PA3XYZ")});
            std::vector<Clock::time_point> sentK(count), sentR(count), arrivedK(count), arrivedR(count);
            // The sending time plus 10 seconds for stragglers: 100,000 datagrams at 1,000 a second
            // give 110 seconds. Without this limit one lost datagram would keep a receiver waiting
            // for ever.
            const auto until = Clock::now() + interval * static_cast<long>(count) + 10s;
            // The receivers start before the first send. Each writes to its own vector, which is
            // read after the join, so no lock is needed.
            std::thread receiveK(Arrivals, korvex.sink.get(), std::ref(arrivedK), count, until);
            std::thread receiveR(Arrivals, relaySink.get(), std::ref(arrivedR), count, until);
            auto next = Clock::now();
            for (std::size_t i = 0; i < count; ++i) {
                std::this_thread::sleep_until(next);
                // Counted from the previous due time, not from now: a late wake-up is caught up by
                // the next sends, and the average rate holds.
                next += interval;
                const std::string datagram = WithSequence(status, i);
                // In turns which goes first, so that neither waits for the other.
                if (i % 2 == 0) {
                    sentK[i] = Clock::now();
                    toKorvex.send(datagram);
                    // Stamped anew after the first send has returned, so that its cost is not
                    // charged to the second path.
                    sentR[i] = Clock::now();
                    toRelay.send(datagram);
                } else {
                    sentR[i] = Clock::now();
                    toRelay.send(datagram);
                    sentK[i] = Clock::now();
                    toKorvex.send(datagram);
                }
            }
            receiveK.join();
            receiveR.join();
            // The relay stops after both receivers are done; stopped earlier, it would leave
            // datagrams unrelayed and they would count as lost.
            relaying = false;
            relay.join();
            const Latencies k = Of(sentK, arrivedK), r = Of(sentR, arrivedR);
            const std::string what = "Forward latency of a Status, " + Grouped(static_cast<long>(count)) +
                                     " datagrams at " + Grouped(static_cast<long>(state.range(1))) + " a second";
            AddRow({what + ": median", Seconds(k.median), "plain UDP relay of a few lines: " + Seconds(r.median),
                    k.median / r.median, "≤ 1.2× the relay", k.median <= 1.2 * r.median});
            AddRow({what + ": 99th percentile", Seconds(k.p99), "plain UDP relay: " + Seconds(r.p99), k.p99 / r.p99,
                    "< 1 ms", k.p99 < 1e-3});
            AddRow({what + ": lost", std::to_string(k.lost), "plain UDP relay: " + std::to_string(r.lost), std::nullopt,
                    "0", k.lost == 0});
            state.counters["median_s"] = k.median;
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
        }
    }
}

// Arguments: datagrams, per second.
void FilledQsoLogged(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const auto interval = std::chrono::nanoseconds(1'000'000'000 / state.range(1));
    for (auto _ : state) {
        try {
            Forwarding korvex(true);
            follow::UdpSender sender(korvex.listen);
            std::vector<Clock::time_point> sent(count), arrived(count);
            std::thread receive(Arrivals, korvex.sink.get(), std::ref(arrived), count,
                                Clock::now() + interval * static_cast<long>(count) + 10s);
            auto next = Clock::now();
            for (std::size_t i = 0; i < count; ++i) {
                std::this_thread::sleep_until(next);
                next += interval;
                follow::QsoLoggedFields contact;
                // The sequence number behind the last field, where a newer
                // schema would add one: the datagram is filled all the same.
                const std::string datagram =
                    WithSequence(follow::QsoLoggedDatagram(2, "WSJT-X", contact), static_cast<std::uint64_t>(i));
                // Stamped after the datagram is built, so that building it stays out of the
                // latency.
                sent[i] = Clock::now();
                sender.send(datagram);
            }
            receive.join();
            const Latencies k = Of(sent, arrived);
            // There is no baseline here, so the ratio is left empty. The row passes when the
            // median is within 2 ms and nothing was lost.
            AddRow({"A filled QSO Logged whose search is done, through the forward (median of " +
                        Grouped(static_cast<long>(count)) + ")",
                    Seconds(k.median), "99th percentile: " + Seconds(k.p99), std::nullopt, "≤ 2 ms",
                    k.median <= 2e-3 && k.lost == 0});
            state.counters["median_s"] = k.median;
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
        }
    }
}

}  // namespace

// One iteration sends the whole batch, so the count is fixed at 1 instead of letting the library
// repeat it. The full Forward run sends for about 100 seconds and FilledQsoLogged for about 20;
// with smoke both take about 0.2 seconds.
void RegisterForwardBenchmarks(bool smoke) {
    benchmark::RegisterBenchmark("Forward", &Forward)
        ->Args({smoke ? 200 : 100000, 1000})
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FilledQsoLogged", &FilledQsoLogged)
        ->Args({smoke ? 20 : 2000, 100})
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace korvex::bench
