// When a DX call counts as the one being worked: once it has stood
// unchanged for the settle time after its last change. While the operator
// types a call sign key by key (P, PA, PA3, ... PA3XYZ) every key is a
// change, so only the whole call sign settles; a DX call sent again
// unchanged (the programs send their state on every change of frequency,
// mode or transmitting) is no change.
//
// Kept per sender: several programs may send to one port, each with its own
// id. A pure piece: the time is given with every call.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace korvex::follow {

class SettleRule {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds kDefaultSettleTime{1500};
    // Senders kept at most; one more pushes out one of them, so that a
    // stream of made-up ids cannot grow memory: the one heard from only once
    // longest ago, else the one silent longest. A sender that keeps talking
    // is never pushed out by a flood of ids that each send once.
    static constexpr std::size_t kMostSenders = 16;

    struct Settled {
        std::string sender;
        std::string dxCall;  // "" when the sender has no DX call
        friend bool operator==(const Settled&, const Settled&) = default;
    };

    explicit SettleRule(std::chrono::milliseconds settleTime = kDefaultSettleTime,
                        std::size_t mostSenders = kMostSenders);

    // The sender's DX call as it stands now ("" for none).
    void heard(const std::string& sender, const std::string& dxCall, Clock::time_point now);
    // A message of the sender that carries no DX call (a heartbeat).
    void alive(const std::string& sender, Clock::time_point now);
    // The sender closed: it is forgotten, and a DX call of it that has not
    // settled yet never does.
    void closed(const std::string& sender);
    // Forgets the senders not heard from for `silence`; whether any was.
    bool forgetSilent(Clock::time_point now, Clock::duration silence);

    // The DX calls that have settled by now and were not given before, in
    // the order they settled; each settled call is given once.
    std::vector<Settled> due(Clock::time_point now);
    // When the next DX call settles, if one is waiting to.
    std::optional<Clock::time_point> nextDue() const;

    // The senders known, in the order they were first heard.
    std::vector<std::string> senders() const;
    // Counts every change of the list of senders.
    std::size_t sendersChanged() const { return sendersChanged_; }
    // How many senders were pushed out to make room for another.
    std::size_t pushedOut() const { return pushedOut_; }

private:
    struct Sender {
        std::string id;
        std::optional<std::string> dxCall;  // none until its first Status
        Clock::time_point changedAt;
        Clock::time_point heardAt;
        bool given = true;        // its DX call settled and was given
        bool heardAgain = false;  // heard from more than once
    };

    Sender& find(const std::string& id, Clock::time_point now);

    std::chrono::milliseconds settleTime_;
    std::size_t mostSenders_;
    std::vector<Sender> senders_;
    std::size_t sendersChanged_ = 0;
    std::size_t pushedOut_ = 0;
};

}  // namespace korvex::follow
