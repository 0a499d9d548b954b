// The follower on real UDP sockets on this machine, served by the headless
// event loop: unicast on loopback, a multicast group shared by two
// listeners, a port that is taken, and a flood.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>
#include <thread>
#include <vector>

#include "follow/follower.hpp"
#include "headless/headless_event_loop.hpp"
#include "tools/follow-sender/sender.hpp"

namespace korvex::follow {
namespace {

using namespace std::chrono_literals;
using Clock = HeadlessEventLoop::Clock;

// The port is parsed as 1 and then set to 0, because ParseEndpoint refuses port 0 (see the cases
// below). Binding to port 0 lets the system pick a free port, so tests do not collide; read the
// real one from endpoint(). The address must parse, since the result is dereferenced unchecked.
Endpoint AnyPort(const char* address = "127.0.0.1") {
    auto endpoint = ParseEndpoint(std::string(address) + ":1");
    endpoint->port = 0;
    return *endpoint;
}

// Members are destroyed in reverse order, so the follower goes first, while the loop it uses and
// the fields its callbacks write to still exist. Keep it declared last. The callbacks hold this,
// so a Listening must stay where it was built.
struct Listening {
    HeadlessEventLoop loop;
    std::vector<Follower::Settled> settled;
    int sendersChanged = 0;
    std::unique_ptr<Follower> follower;

    explicit Listening(const Endpoint& endpoint, std::chrono::milliseconds settle = 200ms)
        : follower(std::make_unique<Follower>(
              loop, endpoint, settle, [this](const Follower::Settled& s) { settled.push_back(s); },
              [this] { ++sendersChanged; })) {}

    // Waits for at least count settled calls. A call that settles too often does not show here, so
    // tests compare the list itself afterwards.
    bool runUntilSettled(std::size_t count, std::chrono::milliseconds most = 5s) {
        return loop.runUntil([&] { return settled.size() >= count; }, Clock::now() + most);
    }
};

TEST(Follower, ReadsWhatASenderTypesOnLoopback) {
    Listening l(AnyPort());
    ASSERT_NE(l.follower->endpoint().port, 0);
    UdpSender sender(l.follower->endpoint());
    Station wsjtx(sender, "WSJT-X");
    wsjtx.heartbeat();
    wsjtx.startUp();
    // The 10 ms pace stays far below the 200 ms settle time, so PA, PA3 and the other beginnings
    // must not settle, only the whole call sign.
    wsjtx.typeDxCall("PA3XYZ", 10ms);
    ASSERT_TRUE(l.runUntilSettled(1));
    l.loop.runUntil([] { return false; }, Clock::now() + 300ms);  // nothing more settles
    EXPECT_EQ(l.settled, (std::vector<Follower::Settled>{{"WSJT-X", "PA3XYZ"}}));
    EXPECT_EQ(l.follower->senders(), std::vector<std::string>{"WSJT-X"});
    // Ten datagrams came from one sender, yet the callback ran once: it tells of changes in the
    // list, not of traffic.
    EXPECT_EQ(l.sendersChanged, 1);
    const Counters& c = l.follower->counters();
    // One heartbeat, three statuses at start-up and one status for each of the six characters of
    // PA3XYZ: ten in all. The heartbeat is the one counted under others.
    EXPECT_EQ(c.datagrams, 1u + 3u + 6u);
    EXPECT_EQ(c.statuses, 3u + 6u);
    EXPECT_EQ(c.others, 1u);
    EXPECT_EQ(c.faulty(), 0u);

    wsjtx.close();
    l.loop.runUntil([&] { return l.follower->senders().empty(); }, Clock::now() + 5s);
    EXPECT_TRUE(l.follower->senders().empty());
    // One call when the sender appeared and one when its close took it off the list.
    EXPECT_EQ(l.sendersChanged, 2);
}

TEST(Follower, TwoListenersShareAMulticastGroup) {
    Listening first(AnyPort("239.255.0.1"));
    // Taken from the open follower, so it carries the port the system chose; the second listener
    // and the sender both need that number.
    Endpoint group = first.follower->endpoint();
    Listening second(group);  // the same group and port: shared
    UdpSender sender(group);
    Station(sender, "JTDX").typeDxCall("PE1ALI", 10ms);
    ASSERT_TRUE(first.loop.runUntil(
        [&] {
            // runUntil serves only the first loop. The second listener has a loop of its own,
            // which gets its turn here each time the condition is checked; without this it would
            // never read its datagram.
            second.loop.pump();
            return first.settled.size() == 1 && second.settled.size() == 1;
        },
        Clock::now() + 5s));
    EXPECT_EQ(first.settled[0], (Follower::Settled{"JTDX", "PE1ALI"}));
    EXPECT_EQ(second.settled[0], (Follower::Settled{"JTDX", "PE1ALI"}));
}

TEST(Follower, AUnicastPortThatIsTakenIsToldInDutch) {
    Listening first(AnyPort());
    HeadlessEventLoop loop;
    try {
        // The constructor itself must throw. If it returns, FAIL ends the test.
        Follower second(loop, first.follower->endpoint(), 1500ms, [](const Follower::Settled&) {});
        FAIL() << "a unicast port is not shared";
    } catch (const FollowError& e) {
        EXPECT_EQ(std::string(e.what()), "kan niet luisteren op " + first.follower->endpoint().text() +
                                             ": de poort is al in gebruik door een ander programma");
    }
}

TEST(Follower, AnAddressOfAnotherMachineIsRefused) {
    HeadlessEventLoop loop;
    EXPECT_THROW(Follower(loop, *ParseEndpoint("192.0.2.1:2237"), 1500ms, [](const Follower::Settled&) {}),
                 FollowError);
}

// A sender that floods the port with thousands of datagrams a second, most
// of them broken, cannot make anything but the real call sign settle, and
// the loop keeps serving its timers meanwhile.
TEST(Follower, AFloodIsCountedAndNeverSettlesACallThatWasNotSent) {
    Listening l(AnyPort(), 300ms);
    const Endpoint to = l.follower->endpoint();
    // These two are written in one thread and read in the other, hence atomic. The flood builds
    // its own sender and station and shares only the constant address besides.
    std::atomic<bool> flooding = true;
    std::atomic<int> sent = 0;
    std::thread flood([&] {
        UdpSender sender(to);
        Station station(sender, "FLOOD");
        std::string garbage = WriteDatagram(Message{3, "FLOOD", station.statusWith("PA3")});
        int i = 0;
        while (flooding) {
            switch (i % 4) {
                case 0:
                    // i is a multiple of 4 here, so the length runs 0, 4, 8 up to 56 and then
                    // starts again. The first datagram is therefore empty.
                    sender.send(garbage.substr(0, static_cast<std::size_t>(i % 60)));  // truncated
                    break;
                case 1:
                    // All 512 bytes are equal, whatever i is.
                    sender.send(std::string(512, static_cast<char>(i)));  // wrong magic
                    break;
                case 2:  // a new call sign every time: never stands still
                    // i = 2, 6, 10 gives PA2X2, PA6X6, PA0X3. The first digit moves by 4 each
                    // time, so two in a row always differ. Once the flood stops the last one may
                    // stand still and settle, which the checks below allow.
                    station.status("PA" + std::to_string(i % 10) + "X" + std::to_string(i % 7));
                    break;
                case 3:  // a DX call with an escape sequence
                    // The escape sequence would clear a terminal that printed it. These are what
                    // badDxCall counts.
                    station.status("PA3\x1b[2J");
                    break;
            }
            ++i;
            ++sent;
        }
    });
    int ticks = 0;
    // Shows that the loop is not kept busy by the socket alone: the timer must fire while the
    // flood runs.
    auto tick = l.loop.createTimer(50, [&] { ++ticks; });
    tick->start();
    // The result is not checked on purpose: a slow machine that sends fewer in 20 seconds still
    // goes on with the test.
    l.loop.runUntil([&] { return sent > 20000; }, Clock::now() + 20s);
    flooding = false;
    // No ASSERT may stand between the start of the thread and this join: it would return early and
    // destroy a joinable std::thread, which ends the program.
    flood.join();
    // Gives the loop time to read what still waits in the socket before the real sender starts.
    l.loop.runUntil([] { return false; }, Clock::now() + 100ms);
    EXPECT_GT(ticks, 0);

    UdpSender sender(to);
    Station(sender, "WSJT-X").typeDxCall("PE1ALI", 10ms);
    ASSERT_TRUE(l.loop.runUntil(
        [&] {
            return std::any_of(l.settled.begin(), l.settled.end(),
                               [](const Follower::Settled& s) { return s.sender == "WSJT-X"; });
        },
        Clock::now() + 5s));
    for (const auto& s : l.settled) {
        if (s.sender == "WSJT-X") {
            EXPECT_EQ(s.dxCall, "PE1ALI");
        } else {
            EXPECT_EQ(s.sender, "FLOOD");
            // rfind from position 0 tests whether the text starts with PA.
            EXPECT_EQ(s.dxCall.rfind("PA", 0), 0u) << s.dxCall;  // only what was sent
        }
    }
    const Counters& c = l.follower->counters();
    EXPECT_GT(c.truncated, 0u);
    EXPECT_GT(c.wrongMagic, 0u);
    EXPECT_GT(c.badDxCall, 0u);
    // At most, not equal: UDP drops datagrams when the receive buffer is full. The 6 are the
    // statuses for the characters of PE1ALI.
    EXPECT_LE(c.datagrams, static_cast<std::uint64_t>(sent) + 6u);
    EXPECT_LE(l.follower->senders().size(), SettleRule::kMostSenders);
}

// A text and the endpoint it should give, written out in full; nullopt means that the text must be
// refused.
struct EndpointCase {
    const char* text;
    std::optional<std::string> endpoint;
};

// GoogleTest finds this by its name and signature, and shows the text when a case fails instead of
// the bytes of the struct.
void PrintTo(const EndpointCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class Address : public ::testing::TestWithParam<EndpointCase> {};

TEST_P(Address, IsAPortWithAnIpv4AddressOrLoopback) {
    const auto parsed = ParseEndpoint(GetParam().text);
    EXPECT_EQ(parsed ? std::optional<std::string>(parsed->text()) : std::nullopt, GetParam().endpoint);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Address,
    ::testing::Values(
        EndpointCase{"2237", "127.0.0.1:2237"}, EndpointCase{"127.0.0.1:2237", "127.0.0.1:2237"},
        EndpointCase{"localhost:2238", "127.0.0.1:2238"}, EndpointCase{"239.255.0.1:2237", "239.255.0.1:2237"},
        EndpointCase{"224.0.0.1:2237", "224.0.0.1:2237"}, EndpointCase{"0.0.0.0:2237", "0.0.0.0:2237"},
        EndpointCase{"192.168.1.10:1", "192.168.1.10:1"}, EndpointCase{"65535", "127.0.0.1:65535"},
        EndpointCase{"0", std::nullopt}, EndpointCase{"65536", std::nullopt}, EndpointCase{"-1", std::nullopt},
        EndpointCase{"+2237", std::nullopt}, EndpointCase{"2237x", std::nullopt}, EndpointCase{"", std::nullopt},
        EndpointCase{":2237", std::nullopt}, EndpointCase{"1.2.3:2237", std::nullopt},
        EndpointCase{"wsjtx.example:2237", std::nullopt}, EndpointCase{"[::1]:2237", std::nullopt},
        EndpointCase{"127.0.0.1:", std::nullopt}, EndpointCase{"239.255.0.1%eth0:2237", "239.255.0.1%eth0:2237"},
        EndpointCase{"239.255.0.1%lo:2237", "239.255.0.1%lo:2237"},
        EndpointCase{"127.0.0.1%eth0:2237", std::nullopt},  // an interface for a group only
        EndpointCase{"239.255.0.1%:2237", std::nullopt}, EndpointCase{"239.255.0.1%eth 0:2237", std::nullopt},
        EndpointCase{"239.255.0.1%averyveryverylongname:2237", std::nullopt}));

// The interfaces a group is joined on, from the system's table
// (/proc/net/igmp: each interface's line, then its groups in hexadecimal,
// the lowest byte first).
std::vector<std::string> JoinedOn(const std::string& group) {
    in_addr address{};
    inet_pton(AF_INET, group.c_str(), &address);
    // Eight digits and the closing zero.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", address.s_addr);
    std::ifstream table("/proc/net/igmp");
    std::vector<std::string> interfaces;
    std::string line, device;
    while (std::getline(table, line)) {
        // Group lines start with a tab and the heading with an I; what remains is an interface
        // line. Its name is kept for the group lines that follow it.
        if (!line.empty() && line[0] != '\t' && line[0] != 'I') {
            std::istringstream fields(line);
            std::string index;
            fields >> index >> device;
        } else if (line.find(hex) != std::string::npos) {
            interfaces.push_back(device);
        }
    }
    return interfaces;
}

TEST(Multicast, AGroupIsJoinedOnTheLoopbackInterfaceOnlyUnlessOneIsNamed) {
    // A group is left when its socket closes, so this socket must still be open when the table is
    // read.
    const UdpSocket listening(AnyPort("239.255.77.1"));
    EXPECT_EQ(JoinedOn("239.255.77.1"), std::vector<std::string>{"lo"}) << "no other computer can feed it";
    // Borrows the port the first socket was given, because ParseEndpoint takes no port 0.
    UdpSocket named(*ParseEndpoint("239.255.77.2%lo:" + std::to_string(listening.endpoint().port)));
    EXPECT_EQ(JoinedOn("239.255.77.2"), std::vector<std::string>{"lo"});
    try {
        // The parser looks only at the form of an interface name; whether it exists shows when the
        // socket is opened.
        UdpSocket none(*ParseEndpoint("239.255.77.3%nosuchif0:2237"));
        FAIL() << "an interface that is not there";
    } catch (const FollowError& e) {
        EXPECT_EQ(
            std::string(e.what()),
            "kan niet luisteren op 239.255.77.3%nosuchif0:2237: deze computer heeft geen netwerkinterface nosuchif0");
    }
}

TEST(Endpoint, TellsLoopbackAndMulticast) {
    EXPECT_TRUE(ParseEndpoint("2237")->loopback());
    EXPECT_TRUE(ParseEndpoint("127.1.2.3:2237")->loopback());
    EXPECT_FALSE(ParseEndpoint("0.0.0.0:2237")->loopback());
    EXPECT_TRUE(ParseEndpoint("239.255.0.1:2237")->multicast());
    EXPECT_TRUE(ParseEndpoint("224.0.0.1:2237")->multicast());
    EXPECT_FALSE(ParseEndpoint("240.0.0.1:2237")->multicast());
    EXPECT_FALSE(ParseEndpoint("2237")->multicast());
}

}  // namespace
}  // namespace korvex::follow
