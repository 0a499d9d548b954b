// The signals that end the program from outside: each becomes one call on
// the event loop, a second one ends the program, and a signal ignored from
// the start stays ignored.
#include <signal.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>

#include "desktop/end_signals.hpp"
#include "headless/headless_event_loop.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/ending_signals.hpp"

namespace korvex {
namespace {

using testing::InChild;

bool RunFor(HeadlessEventLoop& loop, const std::function<bool()>& done) {
    return loop.runUntil(done, HeadlessEventLoop::Clock::now() + std::chrono::seconds(5));
}

void (*HandlerOf(int signal))(int) {
    struct sigaction now {};
    sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

void Mine(int) {}

class EachSignal : public ::testing::TestWithParam<testing::EndingSignal> {};

TEST_P(EachSignal, EndsOnTheEventLoopAndLeavesTheNextOneItsDefault) {
    const int signal = GetParam().signal;
    std::array<struct sigaction, EndSignals::kSignals.size()> before{};
    struct sigaction mine {};
    mine.sa_handler = Mine;
    sigemptyset(&mine.sa_mask);
    for (std::size_t i = 0; i < before.size(); ++i) sigaction(EndSignals::kSignals[i], &mine, &before[i]);
    {
        HeadlessEventLoop loop;
        int ends = 0;
        EndSignals ending(loop, [&] { ++ends; });
        raise(signal);
        EXPECT_EQ(ends, 0);  // not inside the signal's handler
        EXPECT_TRUE(RunFor(loop, [&] { return ends > 0; }));
        loop.pump();
        EXPECT_EQ(ends, 1);
        // A second signal, of any of them, ends the program at once.
        for (const int s : EndSignals::kSignals) EXPECT_EQ(HandlerOf(s), SIG_DFL) << s;
    }
    // The handlers from before are back.
    for (const int s : EndSignals::kSignals) EXPECT_EQ(HandlerOf(s), Mine) << s;
    for (std::size_t i = 0; i < before.size(); ++i) sigaction(EndSignals::kSignals[i], &before[i], nullptr);
}

// Started under nohup: the hang-up stays ignored, the others end it.
TEST_P(EachSignal, IgnoredFromTheStartStaysIgnored) {
    const int signal = GetParam().signal;
    const int status = InChild([signal] {
        ::signal(signal, SIG_IGN);
        HeadlessEventLoop loop;
        int ends = 0;
        EndSignals ending(loop, [&] { ++ends; });
        if (HandlerOf(signal) != SIG_IGN) return 1;
        raise(signal);
        loop.pump();
        return ends == 0 ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
}

TEST_P(EachSignal, ASecondOneEndsTheProgramAtOnce) {
    const int signal = GetParam().signal;
    const int status = InChild([signal] {
        HeadlessEventLoop loop;
        EndSignals ending(loop, [] {});
        raise(signal);
        raise(signal == SIGTERM ? SIGHUP : SIGTERM);
        return 0;
    });
    EXPECT_EQ(status, -1);  // ended by the signal
}

INSTANTIATE_TEST_SUITE_P(Signals, EachSignal, ::testing::ValuesIn(testing::kEndingSignals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvex
