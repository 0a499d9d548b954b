// The listener for the digital-mode program's UDP messages: the socket,
// served by the event loop's socket watch, and the DX calls read from it,
// settled on the event loop's timers.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/event_loop.hpp"
#include "follow/dx_calls.hpp"
#include "follow/forwarder.hpp"
#include "follow/udp_socket.hpp"

namespace korvex::follow {

class Follower {
public:
    using Settled = DxCalls::Settled;

    // At most this many datagrams are read each time the socket is ready,
    // so that a sender that floods the port cannot hold the window: the
    // rest wait in the socket (which drops what does not fit) until the
    // event loop has served everything else once.
    static constexpr int kDatagramsPerTurn = 64;

    // Listens on endpoint; settled is called with each DX call that settles,
    // sendersChanged whenever a sender comes or goes. Both are called from
    // the event loop's timers and socket watch, never from this constructor.
    // Throws FollowError when the socket cannot be opened.
    Follower(EventLoop& events, const Endpoint& endpoint, std::chrono::milliseconds settleTime,
             std::function<void(const Settled&)> settled, std::function<void()> sendersChanged = {});
    ~Follower();
    Follower(const Follower&) = delete;
    Follower& operator=(const Follower&) = delete;

    const Endpoint& endpoint() const { return socket_.endpoint(); }
    std::vector<std::string> senders() const { return dxCalls_.senders(); }
    const Counters& counters() const { return dxCalls_.counters(); }

    // From now on every datagram received is also forwarded as setting
    // says (forwarder.hpp); wait bounds how long a logged contact waits for
    // its search. Throws FollowError or FileError.
    Forwarder& forward(const ForwardSetting& setting, std::chrono::milliseconds wait, Forwarder::Hooks hooks);
    Forwarder* forwarder() { return forwarder_.get(); }
    const Forwarder* forwarder() const { return forwarder_.get(); }

private:
    using Clock = DxCalls::Clock;

    void read();
    void giveSettled();
    void armSettleTimer();

    EventLoop& events_;
    DxCalls dxCalls_;
    std::function<void(const Settled&)> settled_;
    std::function<void()> sendersChanged_;
    UdpSocket socket_;
    std::vector<char> buffer_;
    std::unique_ptr<EventLoop::SingleShotTimer> settleTimer_;
    std::unique_ptr<EventLoop::Timer> silenceTimer_;
    std::unique_ptr<Forwarder> forwarder_;
    std::unique_ptr<EventLoop::SocketWatch> watch_;
};

}  // namespace korvex::follow
