// An event loop without a window: posted tasks, timers and socket watches,
// served on the thread that calls pump() or runUntil(). The lookup tool runs
// on it; the tests, benchmarks and fuzzers drive the engine with it.
#pragma once

#include <poll.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/event_loop.hpp"
#include "files/unique_fd.hpp"

namespace korvex {

class HeadlessEventLoop : public EventLoop {
public:
    using Clock = std::chrono::steady_clock;

    HeadlessEventLoop();
    ~HeadlessEventLoop() override;
    HeadlessEventLoop(const HeadlessEventLoop&) = delete;
    HeadlessEventLoop& operator=(const HeadlessEventLoop&) = delete;

    void post(std::function<void()> task) override;
    // Runs the tasks posted before the call, the timers that are due and the
    // watches whose sockets are ready, each as a handler that its first
    // failure ends.
    void pump() override;
    // There is nothing to repaint: serves the due timers and the ready
    // sockets, and runs no posted task.
    void whileFetching() override;
    bool fetching() const override { return fetchDepth_ > 0; }
    std::unique_ptr<Timer> createTimer(int intervalMs, std::function<void()> tick) override;
    std::unique_ptr<SingleShotTimer> createSingleShotTimer(std::function<void()> fire) override;
    std::unique_ptr<SocketWatch> watchSocket(int socket, int events, std::function<void(int ready)> ready) override;

    // Runs tasks, timers and watches, waiting for them as needed, until
    // done() holds or the deadline passes. Returns whether done() held.
    bool runUntil(const std::function<bool()>& done, Clock::time_point deadline);

    // Number of tasks posted and not yet run.
    std::size_t pendingTasks() const;

private:
    class HeadlessTimer;
    class HeadlessSocketWatch;
    struct TimerState {
        int intervalMs;
        bool singleShot = false;
        std::function<void()> tick;
        bool running = false;
        Clock::time_point due;
    };
    struct WatchState {
        int socket;
        int events;
        std::function<void(int ready)> ready;
    };

    void runTasks();
    void runDueTimers();
    // Waits up to timeout (none when negative) for a watched socket, a due
    // timer's time or a posted task, then serves the ready sockets.
    void serveSockets(Clock::duration timeout);
    Clock::time_point nextTimer(Clock::time_point limit) const;
    std::unique_ptr<HeadlessTimer> makeTimer(int intervalMs, bool singleShot, std::function<void()> tick);

    mutable std::mutex mutex_;  // guards tasks_ and sleeping_
    std::deque<std::function<void()>> tasks_;
    bool sleeping_ = false;  // waiting in poll: a post must wake it
    UniqueFd wake_;          // an eventfd that ends that wait

    // Window thread only.
    std::map<int, std::shared_ptr<TimerState>> timers_;
    std::map<int, std::shared_ptr<WatchState>> watches_;
    int nextId_ = 1;
    int fetchDepth_ = 0;  // whileFetching calls running inside each other
    // What serveSockets last polled, kept to spare an allocation per wait.
    std::vector<pollfd> polled_;
    std::vector<int> polledIds_;
};

}  // namespace korvex
