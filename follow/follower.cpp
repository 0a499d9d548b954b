#include "follow/follower.hpp"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

namespace korvex::follow {

namespace {

// Larger than any UDP datagram (65,507 bytes of payload over IPv4), so that
// one that does not fit cannot arrive; it would still be told apart.
constexpr std::size_t kBufferSize = 65536;

// How often senders that went silent are looked for.
constexpr int kSilenceCheckMs = 15000;

}  // namespace

Follower::Follower(EventLoop& events, const Endpoint& endpoint, std::chrono::milliseconds settleTime,
                   std::function<void(const Settled&)> settled, std::function<void()> sendersChanged)
    : events_(events),
      dxCalls_(settleTime),
      settled_(std::move(settled)),
      sendersChanged_(std::move(sendersChanged)),
      socket_(endpoint),
      buffer_(kBufferSize) {
    settleTimer_ = events.createSingleShotTimer([this] { giveSettled(); });
    silenceTimer_ = events.createTimer(kSilenceCheckMs, [this] {
        if (dxCalls_.forgetSilent(Clock::now()) && sendersChanged_) sendersChanged_();
    });
    silenceTimer_->start();
    watch_ = events.watchSocket(socket_.fd(), EventLoop::kReadable, [this](int) { read(); });
}

Follower::~Follower() = default;

Forwarder& Follower::forward(const ForwardSetting& setting, std::chrono::milliseconds wait, Forwarder::Hooks hooks) {
    forwarder_ = std::make_unique<Forwarder>(events_, setting, wait, socket_.fd(), std::move(hooks));
    return *forwarder_;
}

void Follower::read() {
    bool sendersChanged = false;
    for (int i = 0; i < kDatagramsPerTurn; ++i) {
        // MSG_TRUNC: the length of the datagram, also when it is longer
        // than the buffer.
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = recvfrom(socket_.fd(), buffer_.data(), buffer_.size(), MSG_TRUNC,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;  // nothing more waiting (or an error the next turn sees again)
        }
        if (static_cast<std::size_t>(n) > buffer_.size()) {
            dxCalls_.tooLong();
            continue;
        }
        const std::string_view datagram(buffer_.data(), static_cast<std::size_t>(n));
        if (forwarder_) forwarder_->received(datagram, from);
        sendersChanged |= dxCalls_.receive(datagram, Clock::now());
    }
    if (sendersChanged && sendersChanged_) sendersChanged_();
    armSettleTimer();
}

void Follower::giveSettled() {
    for (const Settled& settled : dxCalls_.due(Clock::now())) settled_(settled);
    armSettleTimer();
}

void Follower::armSettleTimer() {
    const auto next = dxCalls_.nextDue();
    if (!next) {
        settleTimer_->stop();
        return;
    }
    // Rounded up, so that the timer never fires before the call has settled.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
    settleTimer_->start(static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0)));
}

}  // namespace korvex::follow
