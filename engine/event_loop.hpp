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
    // ticks, menu commands, watched sockets, posted tasks) and returns.
    virtual void pump() = 0;

    // Called again and again while a synchronous fetch waits: lets the
    // window repaint, its timers tick and the watched sockets be served,
    // and nothing else (no user input, no posted task), so that nothing
    // re-enters the code that fetches.
    virtual void whileFetching() = 0;

    // Whether the caller runs inside whileFetching: code that would tear
    // something down (closing the window) must wait until the fetch is over.
    virtual bool fetching() const = 0;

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

    class SingleShotTimer {
    public:
        virtual ~SingleShotTimer() = default;
        // Fires once, after delayMs (0: as soon as the loop runs); a start
        // while it waits starts the wait afresh.
        virtual void start(int delayMs) = 0;
        virtual void stop() = 0;
    };

    // A timer that calls fire on the window thread once per start.
    virtual std::unique_ptr<SingleShotTimer> createSingleShotTimer(std::function<void()> fire) = 0;

    // What a socket watch waits for, and what it reports.
    static constexpr int kReadable = 1;
    static constexpr int kWritable = 2;

    class SocketWatch {
    public:
        // Stops watching; the socket itself is left alone.
        virtual ~SocketWatch() = default;
        // kReadable, kWritable, both or neither (0).
        virtual void watch(int events) = 0;
    };

    // Watches socket for the given events: for as long as one of them
    // holds, ready is called on the window thread with those that hold. An
    // error or hang-up on the socket is reported as whatever is watched.
    virtual std::unique_ptr<SocketWatch> watchSocket(int socket, int events, std::function<void(int ready)> ready) = 0;
};

// Tasks posted to an event loop for the owner of this: a task whose turn
// comes once this is gone (its owner with it) does not run. Made, destroyed
// and its tasks run on the window thread; post may be called from any
// thread while this lives.
class PostedTasks {
public:
    explicit PostedTasks(EventLoop& loop) : loop_(loop) {}
    PostedTasks(const PostedTasks&) = delete;
    PostedTasks& operator=(const PostedTasks&) = delete;

    void post(std::function<void()> task) {
        loop_.post([owner = std::weak_ptr<const char>(owner_), task = std::move(task)] {
            if (!owner.expired()) task();
        });
    }

private:
    EventLoop& loop_;
    const std::shared_ptr<const char> owner_ = std::make_shared<const char>('\0');
};

}  // namespace korvex
