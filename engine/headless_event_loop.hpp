// An event loop without a window: posted tasks and timers, run on the thread
// that calls pump() or runUntil(). Used by the lookup tool and the tests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "event_loop.hpp"

namespace korvex {

class HeadlessEventLoop : public EventLoop {
public:
    using Clock = std::chrono::steady_clock;

    HeadlessEventLoop();
    ~HeadlessEventLoop() override;

    void post(std::function<void()> task) override;
    // Runs the tasks posted before the call and the timers that are due,
    // each as a handler that its first failure ends.
    void pump() override;
    // Headless there is nothing to repaint: does nothing.
    void whileFetching() override {}
    std::unique_ptr<Timer> createTimer(int intervalMs, std::function<void()> tick) override;

    // Runs tasks and timers, waiting for them as needed, until done() holds
    // or the deadline passes. Returns whether done() held.
    bool runUntil(const std::function<bool()>& done, Clock::time_point deadline);

    // Number of tasks posted and not yet run.
    std::size_t pendingTasks() const;

private:
    class HeadlessTimer;
    struct TimerState {
        int intervalMs;
        std::function<void()> tick;
        bool running = false;
        Clock::time_point due;
    };

    void runDueTimers();
    Clock::time_point nextWake(Clock::time_point deadline) const;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::map<int, std::shared_ptr<TimerState>> timers_;  // window thread only
    int nextTimerId_ = 1;
};

}  // namespace korvex
