// The DX call now being worked, per sender, from the datagrams as they
// arrive: each one read, checked and counted, the DX calls handed to the
// settle rule. Datagrams that cannot be read, or that carry a sender id or
// a DX call that is no clean text, are ignored whole and counted.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "follow/settle_rule.hpp"

namespace korvex::follow {

struct Counters {
    std::uint64_t datagrams = 0;  // received
    std::uint64_t statuses = 0;   // Status messages taken
    std::uint64_t others = 0;     // heartbeats, closes and logged contacts taken
    // Ignored:
    std::uint64_t unknownType = 0;  // types not read here (decodes, replies, ...)
    std::uint64_t truncated = 0;
    std::uint64_t wrongMagic = 0;
    std::uint64_t oldSchema = 0;
    std::uint64_t tooLong = 0;      // longer than any datagram can be
    std::uint64_t badSenderId = 0;  // not clean UTF-8, or longer than kLongestSenderId
    std::uint64_t badDxCall = 0;    // not clean UTF-8, or longer than kLongestDxCall

    // The datagrams that were not taken because something is wrong with
    // them (other types are not wrong, just not needed).
    std::uint64_t faulty() const { return truncated + wrongMagic + oldSchema + tooLong + badSenderId + badDxCall; }
};

class DxCalls {
public:
    using Clock = SettleRule::Clock;
    using Settled = SettleRule::Settled;

    static constexpr std::size_t kLongestSenderId = 64;
    static constexpr std::size_t kLongestDxCall = 32;
    // A sender that sends nothing for this long is gone (a live one sends a
    // heartbeat every 15 s).
    static constexpr std::chrono::seconds kSilence{60};

    explicit DxCalls(std::chrono::milliseconds settleTime = SettleRule::kDefaultSettleTime);

    // Takes one datagram; returns whether the list of senders changed.
    bool Receive(std::string_view datagram, Clock::time_point now);
    // A datagram longer than the receiving buffer: ignored and counted.
    void TooLong() { ++counters_.tooLong; }

    std::vector<Settled> Due(Clock::time_point now) { return rule_.Due(now); }
    std::optional<Clock::time_point> NextDue() const { return rule_.NextDue(); }
    // Forgets senders silent for kSilence; whether any was.
    bool ForgetSilent(Clock::time_point now) { return rule_.ForgetSilent(now, kSilence); }
    std::vector<std::string> Senders() const { return rule_.Senders(); }

    const Counters& counters() const { return counters_; }

private:
    SettleRule rule_;
    Counters counters_;
};

}  // namespace korvex::follow
