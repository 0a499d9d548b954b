// The forward on real UDP sockets on this machine: a sender playing
// WSJT-X, Korvex following and forwarding, and a logbook program of our
// own that records what arrives and answers. The records of searches are
// given by the test.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "codec/windows1252.hpp"
#include "files/unique_fd.hpp"
#include "follow/follower.hpp"
#include "follow/logged_datagrams.hpp"
#include "headless/headless_event_loop.hpp"
#include "tests/support/temp_directory.hpp"
#include "tools/follow-sender/sender.hpp"

namespace korvex::follow {
namespace {

using namespace std::chrono_literals;
using Clock = HeadlessEventLoop::Clock;

// Port 0 lets the system choose a free port; the rest stays as Endpoint sets it by default. Tests
// read the chosen port from the open follower.
Endpoint AnyPort() {
    Endpoint endpoint;
    endpoint.port = 0;
    return endpoint;
}

// A logbook program listening on a port of its own: it keeps every
// datagram that arrives, and answers to where it came from.
class LogbookProgram {
public:
    // On a port of its own, or on the given one.
    explicit LogbookProgram(EventLoop& loop, std::uint16_t port = 0)
        : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(Endpoint::kLoopback);
        address.sin_port = htons(port);
        bind(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
        // With port 0 the system has picked a port at bind; getsockname reads it back, so that
        // endpoint() names an address that can be sent to.
        socklen_t length = sizeof address;
        getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&address), &length);
        endpoint_.port = ntohs(address.sin_port);
        // The loop calls read() whenever a datagram waits. The callback holds this, so the object
        // must not move while it is watched.
        watch_ = loop.watchSocket(fd_.get(), EventLoop::kReadable, [this](int) { read(); });
    }

    const Endpoint& endpoint() const { return endpoint_; }
    std::vector<std::string> got;

    // Goes to whoever sent the last datagram that arrived, as from_ is overwritten at every read.
    // At least one must have arrived first.
    void answer(const std::string& datagram) {
        sendto(fd_.get(), datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&from_), sizeof from_);
    }

private:
    void read() {
        // Larger than the largest UDP payload over IPv4 (65507 bytes), so no datagram is cut short
        // here and a byte for byte comparison means something.
        std::string buffer(65536, '\0');
        socklen_t length = sizeof from_;
        const ssize_t n =
            recvfrom(fd_.get(), buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from_), &length);
        // Zero is a datagram too: an empty one is kept as an empty string. Only a failed read is
        // passed over.
        if (n >= 0) got.push_back(buffer.substr(0, static_cast<std::size_t>(n)));
    }

    UniqueFd fd_;
    Endpoint endpoint_;
    sockaddr_in from_{};
    // Declared last and so destroyed first, while the descriptor it watches is still open.
    std::unique_ptr<EventLoop::SocketWatch> watch_;
};

// A found record with just enough in it to fill a contact: in the tests below it yields NAME,
// ADDRESS and QTH.
DisplayTexts Record(const char* name) {
    DisplayTexts r;
    r.lblNaam2 = name;
    r.lblWoonplaats2 = "1234AB AMSTERDAM";
    return r;
}

// WSJT-X → Korvex → the logbook program.
struct Path {
    // The order of the members matters: the loop is built first and destroyed last, and the
    // follower goes before the logbook program and the lists its callbacks write to.
    HeadlessEventLoop loop;
    LogbookProgram logbook{loop};
    // Stands in for the finished searches: a test puts a record here before the contact is sent,
    // or later through searchEnds.
    std::map<Text, DisplayTexts> records;
    std::vector<Text> searched;
    std::vector<LoggedContact> logged;
    std::vector<std::string> told;
    std::vector<std::vector<std::string>> troublesWhenLogged;  // what the state line would show then
    std::unique_ptr<Follower> follower;
    // Owned by the follower; valid only as long as that lives.
    Forwarder* forwarder = nullptr;

    // Without addresses everything goes to the logbook program of this struct, and without a log
    // path no file is given to the forwarder.
    explicit Path(std::chrono::milliseconds wait = 5s, std::vector<Endpoint> to = {},
                  std::optional<std::filesystem::path> log = std::nullopt) {
        follower = std::make_unique<Follower>(loop, AnyPort(), 1500ms, [](const Follower::Settled&) {});
        if (to.empty()) to.push_back(logbook.endpoint());
        forwarder = &follower->forward({to, logbook::Charset::Ascii, log}, wait,
                                       {[this](const Text& call) -> const DisplayTexts* {
                                            // A null result means that no finished search is
                                            // known, on which the forwarder asks for one through
                                            // the next callback. The pointer stays good when other
                                            // records are added, as a std::map does not move its
                                            // elements.
                                            const auto found = records.find(call);
                                            return found == records.end() ? nullptr : &found->second;
                                        },
                                        [this](const Text& call) { searched.push_back(call); },
                                        [this](const LoggedContact& contact) {
                                            logged.push_back(contact);
                                            // Taken at the moment of logging, so a trouble that
                                            // comes or goes later does not change what the test
                                            // sees. The forwarder pointer is set only when
                                            // forward() has returned, so this must not run before
                                            // then.
                                            troublesWhenLogged.push_back(forwarder->troubles());
                                        },
                                        [this](const std::string& trouble) { told.push_back(trouble); }});
    }

    // Waits for at least count datagrams; a test that must rule out extra ones runs the loop a
    // while longer and checks the size.
    bool arrived(std::size_t count, std::chrono::milliseconds most = 5s) {
        return loop.runUntil([&] { return logbook.got.size() >= count; }, Clock::now() + most);
    }
    // Serves the loop for the whole time, for tests that must show that something does not happen.
    void run(std::chrono::milliseconds time) {
        loop.runUntil([] { return false; }, Clock::now() + time);
    }
    // The record is stored before the forwarder is told, because it looks the call sign up through
    // the callback above. The other way round it would find nothing to fill in.
    void searchEnds(const Text& call, const DisplayTexts& record) {
        records[call] = record;
        forwarder->searchEnded(call);
    }
};

std::string Datagram(const Body& body, const char* id = "WSJT-X") { return WriteDatagram(Message{3, id, body}); }

// The name is empty unless given, which leaves the forwarder something to fill.
std::string LoggedQso(const char* call, const char* name = "") {
    QsoLoggedFields fields;
    fields.dxCall = call;
    fields.name = name;
    return QsoLoggedDatagram(2, "WSJT-X", fields);
}

// For a QSO Logged datagram the value is the name; for a Logged ADIF it is the whole ADIF text.
// The datagram must be one of these two, since the result is not checked.
Utf8 NameIn(const std::string& datagram) { return ReadLoggedDatagram(datagram)->value; }

TEST(Forward, EveryDatagramGoesOnByteForByteInTheOrderReceived) {
    Path path;
    UdpSender sender(path.follower->endpoint());
    Station station(sender);
    std::string decode = Datagram(Heartbeat{});
    // The magic and the schema number take four bytes each, then comes the type in four bytes,
    // highest first. Byte 11 is thus the lowest byte of the type, which is 0 for a heartbeat.
    decode[11] = 2;  // a Decode, which the follower does not read
    const std::vector<std::string> sent = {
        Datagram(Heartbeat{3, 3, "2.6.1", "b9cbc3"}),
        WriteDatagram(Message{3, "WSJT-X", station.statusWith("PA3XYZ")}),
        decode,
        "not a datagram of theirs",
        Datagram(station.statusWith("PA3X")).substr(0, 30),  // cut off
        LoggedQso("DL1ABC"),                                 // a call sign the sources do not know
        std::string(1, '\0'),
        Datagram(Close{}),
    };
    for (const std::string& datagram : sent) sender.send(datagram);
    ASSERT_TRUE(path.arrived(sent.size()));
    EXPECT_EQ(path.logbook.got, sent);
    // DL1ABC starts no search, so its contact does not wait and the order is kept.
    EXPECT_TRUE(path.searched.empty());
    EXPECT_EQ(path.forwarder->counters().forwarded, sent.size());
}

TEST(Forward, ALoggedContactIsFilledFromAFinishedSearch) {
    Path path;
    path.records["PA3XYZ"] = Record("J.W. de Vries");
    UdpSender sender(path.follower->endpoint());
    Station station(sender, "WSJT-X", 2);
    QsoLoggedFields contact;
    contact.dxCall = "PA3XYZ/P";  // the base call sign is searched
    station.logContact(contact);
    // logContact sends two datagrams for one contact, a QSO Logged and a Logged ADIF, and both are
    // to be filled.
    ASSERT_TRUE(path.arrived(2));
    EXPECT_EQ(NameIn(path.logbook.got[0]), Utf8("J.W. de Vries"));
    const std::string adif = *ReadLoggedDatagram(path.logbook.got[1])->value;
    // The new fields come after the ones already there. The 13 is the length of "J.W. de Vries".
    EXPECT_NE(adif.find("<my_gridsquare:4>JO22 <NAME:13>J.W. de Vries <ADDRESS:"), std::string::npos) << adif;
    EXPECT_TRUE(path.searched.empty());
    ASSERT_EQ(path.logged.size(), 1u);  // one contact for both datagrams
    // The record was found under PA3XYZ, but the contact keeps the call sign as it was logged,
    // with /P.
    EXPECT_EQ(path.logged[0].callSign, "PA3XYZ/P");
    EXPECT_EQ(path.logged[0].filled, (std::vector<std::string>{"NAME", "ADDRESS", "QTH"}));
}

// The filled ones are counted among the forwarded ones, as those are: once
// for each address they go to.
TEST(Forward, AFilledContactCountsOnceForEachAddressItGoesTo) {
    // This loop is never run. The two programs only keep their ports open, so that nothing is
    // refused; the test looks at the counters and not at what arrived.
    HeadlessEventLoop spare;
    LogbookProgram first(spare), second(spare);
    Path path(5s, {first.endpoint(), second.endpoint()});
    path.records["PA3XYZ"] = Record("J.W. de Vries");
    UdpSender sender(path.follower->endpoint());
    Station(sender, "WSJT-X", 2).logContact({});
    path.run(300ms);
    ASSERT_EQ(path.logged.size(), 1u);
    EXPECT_EQ(path.forwarder->counters().forwarded, 4u);  // QSO Logged and Logged ADIF, to both
    EXPECT_EQ(path.forwarder->counters().filled, 4u);
}

TEST(Forward, ANameTheOperatorTypedIsKept) {
    Path path;
    path.records["PA3XYZ"] = Record("J.W. de Vries");
    UdpSender sender(path.follower->endpoint());
    const std::string typed = LoggedQso("PA3XYZ", "Jan");
    sender.send(typed);
    ASSERT_TRUE(path.arrived(1));
    // The record holds another name, yet the datagram must pass unchanged, down to the last byte.
    EXPECT_EQ(path.logbook.got[0], typed);
}

// The logged contact waits for its search; what comes meanwhile passes at
// once, and the contact goes filled when the search ends.
TEST(Forward, ALoggedContactWaitsForItsSearchWhileOthersPass) {
    Path path;
    UdpSender sender(path.follower->endpoint());
    Station station(sender);
    sender.send(LoggedQso("PA3XYZ"));
    const std::string heartbeat = Datagram(Heartbeat{3, 3, "2.6.1", "b9cbc3"});
    sender.send(heartbeat);
    // The heartbeat was sent second but must arrive first, since the contact is still held back.
    ASSERT_TRUE(path.arrived(1));
    // Time in which the contact could slip out unfilled, if it did not wait.
    path.run(100ms);
    EXPECT_EQ(path.logbook.got, std::vector<std::string>{heartbeat});
    EXPECT_EQ(path.searched, std::vector<Text>{"PA3XYZ"});  // never followed: searched for it
    EXPECT_EQ(path.forwarder->waiting(), 1u);
    path.searchEnds("PA3XYZ", Record("Piet"));
    ASSERT_TRUE(path.arrived(2));
    EXPECT_EQ(NameIn(path.logbook.got[1]), Utf8("Piet"));
}

TEST(Forward, ALoggedContactWaitsNoLongerThanTheBound) {
    Path path(300ms);
    UdpSender sender(path.follower->endpoint());
    const std::string logged = LoggedQso("PA3XYZ");
    // Taken before the datagram is sent, so the time measured can only be longer than the real
    // wait, never shorter than the bound.
    const auto start = Clock::now();
    sender.send(logged);
    ASSERT_TRUE(path.arrived(1, 3s));
    EXPECT_GE(Clock::now() - start, 300ms);
    EXPECT_EQ(path.logbook.got[0], logged);  // unfilled, never dropped
    // The search ends after the contact has already gone: nothing waits for it any more, so
    // nothing may be sent.
    path.searchEnds("PA3XYZ", Record("Piet"));
    path.run(100ms);
    EXPECT_EQ(path.logbook.got.size(), 1u);  // and never sent twice
}

TEST(Forward, ARepliesGoBackToTheSenderWhoseIdTheyCarry) {
    Path path;
    UdpSender wsjtx(path.follower->endpoint());
    UdpSender jtdx(path.follower->endpoint());
    Station(wsjtx, "WSJT-X").heartbeat();
    Station(jtdx, "JTDX").heartbeat();
    // Both heartbeats must have passed before the answers: from them the follower learns which
    // socket belongs to which id.
    ASSERT_TRUE(path.arrived(2));
    const std::string toWsjtx = Datagram(Heartbeat{3, 3, "2.3", ""}, "WSJT-X");
    const std::string toNobody = Datagram(Heartbeat{3, 3, "2.3", ""}, "MSHV");
    // The answer for an unknown id goes first. Were it passed on to anyone, it would be the first
    // thing received below.
    path.logbook.answer(toNobody);
    path.logbook.answer(toWsjtx);
    // The forwarder passes answers on only while the loop runs, and receive() on a sender does not
    // run it.
    path.run(200ms);
    EXPECT_EQ(wsjtx.receive(1s), std::optional<std::string>(toWsjtx));
    EXPECT_EQ(jtdx.receive(100ms), std::nullopt);
    EXPECT_EQ(wsjtx.receive(100ms), std::nullopt);
    EXPECT_EQ(path.forwarder->counters().replies, 1u);
    EXPECT_EQ(path.forwarder->counters().strayReplies, 1u);
}

TEST(Forward, AForwardAddressThatRefusesIsToldOnceAndTriedAgain) {
    HeadlessEventLoop loop;
    Endpoint nobody;
    {
        // The system picks a port, and the end of this block closes the socket again. Datagrams to
        // that port are then refused, as nothing listens there.
        LogbookProgram gone(loop);  // a port that was free a moment ago
        nobody = gone.endpoint();
    }
    Path path(5s, {nobody});
    UdpSender sender(path.follower->endpoint());
    Station station(sender);
    for (int i = 0; i < 4; ++i) {
        station.heartbeat();
        // The pause lets the refusal of one heartbeat come back before the next is sent.
        path.run(50ms);
    }
    ASSERT_EQ(path.told.size(), 1u);
    EXPECT_EQ(path.told[0], "doorsturen naar " + nobody.text() +
                                " lukt niet: daar luistert geen programma (elk bericht wordt opnieuw geprobeerd)");
    EXPECT_FALSE(path.forwarder->troubles().empty());
    // At least one: how many refusals are seen depends on when they come back, so an exact number
    // would make the test unsteady.
    EXPECT_GE(path.forwarder->counters().refused, 1u);
    EXPECT_EQ(path.follower->counters().datagrams, 4u);  // following goes on
}

// A refusal comes back after the datagram has gone, so each datagram sent
// after one goes out as if the address took it: the trouble holds until one
// has gone without a refusal coming back.
TEST(Forward, AnAddressThatStillRefusesIsATroubleWhenAContactIsLogged) {
    HeadlessEventLoop loop;
    Endpoint nobody;
    {
        LogbookProgram gone(loop);
        nobody = gone.endpoint();
    }
    Path path(5s, {nobody});
    path.records["PA3XYZ"] = Record("J.W. de Vries");
    UdpSender sender(path.follower->endpoint());
    Station station(sender, "WSJT-X", 2);
    // The trouble must already stand before the contact is logged, so the refusals get time to
    // come back first.
    for (int i = 0; i < 3; ++i) {
        station.heartbeat();
        path.run(50ms);
    }
    station.logContact({});
    path.run(300ms);
    ASSERT_EQ(path.troublesWhenLogged.size(), 1u);
    // Shorter than the text told once in the test above, which also gives the reason.
    EXPECT_EQ(path.troublesWhenLogged[0],
              (std::vector<std::string>{"doorsturen naar " + nobody.text() + " geweigerd"}));

    // Once the address takes datagrams again, the trouble goes.
    LogbookProgram back(path.loop, nobody.port);
    // More than one heartbeat, as the trouble goes only after a datagram has gone without a
    // refusal.
    for (int i = 0; i < 3; ++i) {
        station.heartbeat();
        path.run(50ms);
    }
    EXPECT_TRUE(path.forwarder->troubles().empty());
}

TEST(Forward, EachLoggedContactIsWrittenToTheLogOnce) {
    testing::TempDirectory dir;
    const auto log = dir.path() / "gelogd.adi";
    {
        Path path(5s, {}, log);
        path.records["PA3XYZ"] = Record("J.W. de Vries");
        UdpSender sender(path.follower->endpoint());
        Station station(sender, "WSJT-X", 2);
        station.logContact({});
        // The third datagram is still forwarded, as the count of three shows; only the log leaves
        // the repeated contact out.
        station.loggedAdif(LoggedAdifText({}));  // sent again
        ASSERT_TRUE(path.arrived(3));
    }
    {
        // The first Path is gone by now, so this one opens a log that already has a header and a
        // contact.
        Path path(5s, {}, log);  // a second run appends
        UdpSender sender(path.follower->endpoint());
        QsoLoggedFields other;
        other.dxCall = "DL1ABC";
        Station(sender).logContact(other);
        ASSERT_TRUE(path.arrived(2));
    }
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    const std::string adi = text.str();
    EXPECT_EQ(adi.rfind("Korvex ", 0), 0u) << adi;
    EXPECT_EQ(adi.find("<EOH>"), adi.rfind("<EOH>"));  // one header
    const std::size_t first = adi.find("<call:6>PA3XYZ");
    ASSERT_NE(first, std::string::npos);
    // Searching on from just past the first hit finds a second record, if the repeated datagram
    // had caused one.
    EXPECT_EQ(adi.find("<call:6>PA3XYZ", first + 1), std::string::npos);
    EXPECT_NE(adi.find("<NAME:13>J.W. de Vries"), std::string::npos);
    // Found after the first contact: the second run wrote behind it and did not start the file
    // anew.
    EXPECT_NE(adi.find("<call:6>DL1ABC", first), std::string::npos);
}

TEST(Forward, AnAddressOfItsOwnIsNoForwardAddress) {
    const Endpoint listening = *ParseEndpoint("2237");
    // Forwarding to the address it listens on would bring every datagram back to the follower,
    // round and round.
    EXPECT_FALSE(ParseForwardAddress("2237", listening));
    EXPECT_FALSE(ParseForwardAddress("127.0.0.1:2237", listening));
    EXPECT_EQ(ParseForwardAddress("2238", listening), ParseEndpoint("127.0.0.1:2238"));
    // The same port on another loopback address is another socket, so this is allowed.
    EXPECT_TRUE(ParseForwardAddress("127.0.0.2:2237", listening));
    EXPECT_FALSE(ParseForwardAddress("2238", *ParseEndpoint("0.0.0.0:2238")));
}

}  // namespace
}  // namespace korvex::follow
