// The window thread's event loop, as the engine and the transfer component
// use it.
#pragma once

#include <functional>
#include <memory>

namespace korvex {

class EventLoop {
public:
    virtual ~EventLoop() = default;

    // Queues a task to run later on the window thread, never inside post.
    // May be called from any thread.
    virtual void post(std::function<void()> task) = 0;

    // The event pump: handles every pending event (input, painting, timer
    // ticks, menu commands, posted tasks) and returns.
    virtual void pump() = 0;

    // Called again and again while a synchronous fetch waits: lets the
    // window repaint and its timers tick, and nothing else (no user input,
    // no posted task), so that nothing re-enters the code that fetches.
    virtual void whileFetching() = 0;

    class Timer {
    public:
        virtual ~Timer() = default;
        // Starts the interval afresh.
        virtual void start() = 0;
        virtual void stop() = 0;
    };

    // A repeating timer that calls tick on the window thread every interval
    // while it runs.
    virtual std::unique_ptr<Timer> createTimer(int intervalMs, std::function<void()> tick) = 0;
};

}  // namespace korvex
