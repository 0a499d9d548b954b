/*
 * Turns an optional nanosecond timeout into the timespec that ppoll takes.
 */
#include "headless/poll_wait.hpp"

#include <algorithm>
#include <ctime>

namespace korvex {

int WaitForSockets(std::vector<pollfd>& polled, std::optional<std::chrono::nanoseconds> timeout) {
    if (!timeout) return ppoll(polled.data(), polled.size(), nullptr, nullptr);
    // ppoll fails with EINVAL on a negative time, so a deadline already past becomes zero.
    const auto ns = std::max(*timeout, std::chrono::nanoseconds::zero()).count();
    const timespec wait{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    return ppoll(polled.data(), polled.size(), &wait, nullptr);
}

}  // namespace korvex
