#include "desktop/end_signals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace korvex {

namespace {

// The write end of the pipe, for the handler, which reads nothing else,
// and whether a signal has come (and left the default handling behind).
volatile sig_atomic_t gWriteEnd = -1;
volatile sig_atomic_t gArrived = 0;

void Arrived(int) {
    const int saved = errno;
    // A second signal finds the default handling: it ends the program.
    for (const int signal : EndSignals::kSignals) {
        struct sigaction now {};
        if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler == Arrived) {
            struct sigaction fallback {};
            fallback.sa_handler = SIG_DFL;
            sigemptyset(&fallback.sa_mask);
            sigaction(signal, &fallback, nullptr);
        }
    }
    gArrived = 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(gWriteEnd, &byte, 1);
    errno = saved;
}

}  // namespace

EndSignals::EndSignals(EventLoop& loop, std::function<void()> end) : end_(std::move(end)) {
    int ends[2];
    if (gWriteEnd >= 0 || pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return;
    read_.reset(ends[0]);
    write_.reset(ends[1]);
    gWriteEnd = ends[1];
    watch_ = loop.watchSocket(read_.get(), EventLoop::kReadable, [this](int) { arrived(); });

    struct sigaction action {};
    action.sa_handler = Arrived;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals) sigaddset(&action.sa_mask, signal);
    gArrived = 0;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        if (sigaction(kSignals[i], nullptr, &before_[i]) != 0 || before_[i].sa_handler == SIG_IGN) continue;
        installed_[i] = sigaction(kSignals[i], &action, nullptr) == 0;
    }
}

EndSignals::~EndSignals() {
    if (!read_) return;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        struct sigaction now {};
        if (!installed_[i] || sigaction(kSignals[i], nullptr, &now) != 0) continue;
        // Ours, or the default that ours left behind.
        if (now.sa_handler == Arrived || (gArrived != 0 && now.sa_handler == SIG_DFL)) {
            sigaction(kSignals[i], &before_[i], nullptr);
        }
    }
    gWriteEnd = -1;
}

void EndSignals::arrived() {
    char bytes[16];
    while (::read(read_.get(), bytes, sizeof bytes) > 0) {
    }
    if (end_) end_();
}

}  // namespace korvex
