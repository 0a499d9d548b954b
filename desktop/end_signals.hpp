// The signals that ask a program to end from outside: SIGTERM (the end of
// the desktop session, kill), SIGHUP (the terminal or the session it was
// started from has gone) and SIGINT (Ctrl+C in that terminal). While an
// EndSignals lives, each of them is turned into a call of end on the
// window thread, between two events, so that the program ends as its own
// close command ends it.
#pragma once

#include <signal.h>

#include <array>
#include <functional>
#include <memory>

#include "engine/event_loop.hpp"
#include "files/unique_fd.hpp"

namespace korvex {

class EndSignals {
public:
    static constexpr std::array<int, 3> kSignals{SIGTERM, SIGHUP, SIGINT};

    // Only one lives at a time. A signal that the program was started to
    // ignore (nohup) stays ignored. Once one of them has come, a second one
    // of any of them ends the program at once, as it would have without
    // this: a close that waits (for a fetch to end) can still be cut short.
    EndSignals(EventLoop& loop, std::function<void()> end);
    // Gives the signals back the handling they had before.
    ~EndSignals();
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

private:
    void arrived();

    std::function<void()> end_;
    UniqueFd read_, write_;
    std::array<struct sigaction, kSignals.size()> before_{};
    std::array<bool, kSignals.size()> installed_{};
    std::unique_ptr<EventLoop::SocketWatch> watch_;
};

}  // namespace korvex
