#include "follow/follower.hpp"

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
    : dxCalls_(settleTime),
      settled_(std::move(settled)),
      sendersChanged_(std::move(sendersChanged)),
      socket_(endpoint),
      buffer_(kBufferSize) {
    settleTimer_ = events.createSingleShotTimer([this] { GiveSettled(); });
    silenceTimer_ = events.createTimer(kSilenceCheckMs, [this] {
        if (dxCalls_.ForgetSilent(Clock::now()) && sendersChanged_) sendersChanged_();
    });
    silenceTimer_->start();
    watch_ = events.watchSocket(socket_.fd(), EventLoop::kReadable, [this](int) { Read(); });
}

Follower::~Follower() = default;

void Follower::Read() {
    bool sendersChanged = false;
    for (int i = 0; i < kDatagramsPerTurn; ++i) {
        // MSG_TRUNC: the length of the datagram, also when it is longer
        // than the buffer.
        const ssize_t n = recv(socket_.fd(), buffer_.data(), buffer_.size(), MSG_TRUNC);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;  // nothing more waiting (or an error the next turn sees again)
        }
        if (static_cast<std::size_t>(n) > buffer_.size()) {
            dxCalls_.TooLong();
            continue;
        }
        sendersChanged |= dxCalls_.Receive(std::string_view(buffer_.data(), static_cast<std::size_t>(n)), Clock::now());
    }
    if (sendersChanged && sendersChanged_) sendersChanged_();
    ArmSettleTimer();
}

void Follower::GiveSettled() {
    for (const Settled& settled : dxCalls_.Due(Clock::now())) settled_(settled);
    ArmSettleTimer();
}

void Follower::ArmSettleTimer() {
    const auto next = dxCalls_.NextDue();
    if (!next) {
        settleTimer_->stop();
        return;
    }
    // Rounded up, so that the timer never fires before the call has settled.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
    settleTimer_->start(static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0)));
}

}  // namespace korvex::follow
