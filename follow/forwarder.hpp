// Forwarding what the digital-mode program sends to the programs that
// listen for it (a logbook program, a relay), filling the logged contacts
// on their way.
//
// - Every datagram received is sent on to each forward address byte for
//   byte, in the order received, at once; only the two that tell of a
//   logged contact (QSO Logged, Logged ADIF) may be filled (logged_fill.hpp)
//   and may wait for the search of their call sign: at most `wait` (the
//   search budget), then they go as they are. A call sign that was never
//   searched is searched for them. Nothing is ever dropped: a datagram that
//   cannot be read or filled goes as it came.
// - What a forward address sends back (replies, halt, free text, ...) is
//   sent, unchanged, to the address that the sender whose id it carries
//   last sent from; what carries no id heard here goes nowhere. So the
//   forward never sends more datagrams than it received plus the replies it
//   passes back.
// - A forward address that refuses (no program listens there) is tried
//   again with every datagram and told once; following goes on.
// - Each logged contact is told once (and written to the log once), when
//   its Logged ADIF has gone, or a short while after a QSO Logged that no
//   Logged ADIF follows.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/display_fields.hpp"
#include "engine/event_loop.hpp"
#include "files/unique_fd.hpp"
#include "follow/logged_datagrams.hpp"
#include "follow/udp_socket.hpp"
#include "logbook/adi_log.hpp"
#include "logbook/style.hpp"

namespace korvex::follow {

struct ForwardSetting {
    static constexpr std::size_t kMostAddresses = 8;
    std::vector<Endpoint> to;
    logbook::Charset charset = logbook::Charset::Ascii;  // of the filled Logged ADIF
    std::optional<std::filesystem::path> log;            // an ADI file the logged contacts are appended to
    friend bool operator==(const ForwardSetting&, const ForwardSetting&) = default;
};

// "[ADDRESS:]PORT" as a forward address: a port alone is 127.0.0.1.
// nullopt for anything else, and for the address being listened on (every
// datagram would come back to be forwarded again).
std::optional<Endpoint> ParseForwardAddress(std::string_view text, const Endpoint& listening);

// A contact that was logged, as it went on.
struct LoggedContact {
    std::string callSign;             // the DX call as logged
    std::vector<std::string> filled;  // the ADIF names of the fields filled, NAME first
};

// What the forward counts.
struct ForwardCounters {
    std::uint64_t forwarded = 0;     // datagrams sent on, to all addresses together
    std::uint64_t filled = 0;        // of them, filled
    std::uint64_t replies = 0;       // passed back to a sender
    std::uint64_t strayReplies = 0;  // from a forward address, for no sender heard here
    std::uint64_t refused = 0;       // datagrams that a forward address refused
};

class Forwarder {
public:
    using Clock = std::chrono::steady_clock;

    struct Hooks {
        // The record of the finished search of a call sign (upper case),
        // nullptr while there is none.
        std::function<const DisplayTexts*(const Text& callSign)> found;
        // Asks for a search of a call sign whose contact waits.
        std::function<void(const Text& callSign)> search;
        // A logged contact has gone on.
        std::function<void(const LoggedContact&)> logged;
        // A trouble, in Dutch, told once ("doorsturen naar 127.0.0.1:2238
        // lukt niet: ..."); the state line shows troubles() meanwhile.
        std::function<void(const std::string& trouble)> told;
    };

    // How long a QSO Logged waits for its Logged ADIF before it is told
    // alone.
    static constexpr std::chrono::milliseconds kPairTime{3000};

    // Opens a socket to each forward address, and the log; throws
    // FollowError (a socket) or FileError (the log). replyFd is the socket
    // the datagrams are received on: replies go back through it.
    Forwarder(EventLoop& events, const ForwardSetting& setting, std::chrono::milliseconds wait, int replyFd,
              Hooks hooks);
    ~Forwarder();
    Forwarder(const Forwarder&) = delete;
    Forwarder& operator=(const Forwarder&) = delete;

    // A datagram received from a sender.
    void received(std::string_view datagram, const sockaddr_in& from);
    // A search has ended: the contacts waiting for it go on.
    void searchEnded(const Text& callSign);

    const ForwardSetting& setting() const { return setting_; }
    const ForwardCounters& counters() const { return counters_; }
    // The troubles that hold now, in Dutch: forward addresses that refuse,
    // a log that cannot be written.
    std::vector<std::string> troubles() const;
    // How many logged datagrams wait for their search.
    std::size_t waiting() const { return held_.size(); }

private:
    struct Target;
    struct Held {
        std::string datagram;
        LoggedDatagram logged;
        Text callSign;
        Clock::time_point until;
    };
    struct Pending {  // a QSO Logged gone on, its Logged ADIF not yet
        std::string senderId, dxCall;
        std::vector<std::string> filled;
        Clock::time_point until;
    };

    void sendOn(std::string_view datagram);
    void sendFilled(const Held& held, const DisplayTexts* found);
    void release();
    void armHoldTimer();
    void contactGone(const LoggedDatagram& logged, std::vector<std::string> filled, const std::string& record);
    void tellPending();
    void writeLog(const std::string& record);
    void reply(Target& target);
    void refusedBy(Target& target, int error);
    void rememberSender(std::string_view datagram, const sockaddr_in& from);

    EventLoop& events_;
    ForwardSetting setting_;
    std::chrono::milliseconds wait_;
    int replyFd_;
    Hooks hooks_;
    std::vector<std::unique_ptr<Target>> targets_;
    std::unique_ptr<logbook::AdiLog> log_;
    std::string logTrouble_;
    std::vector<std::string> loggedKeys_;  // of the contacts written to the log, newest last
    std::deque<Held> held_;
    std::vector<Pending> pending_;
    struct SenderAddress {
        std::string id;
        sockaddr_in address;
    };
    std::vector<SenderAddress> senders_;  // newest last
    ForwardCounters counters_;
    std::unique_ptr<EventLoop::SingleShotTimer> holdTimer_;
    std::unique_ptr<EventLoop::SingleShotTimer> pairTimer_;
};

}  // namespace korvex::follow
