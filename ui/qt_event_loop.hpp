// The window thread's event loop over Qt's.
#pragma once

#include <QEvent>
#include <QObject>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/event_loop.hpp"

namespace korvex {

class QtEventLoop final : public QObject, public EventLoop {
public:
    explicit QtEventLoop(QObject* parent = nullptr);
    ~QtEventLoop() override;

    // Thread-safe. The task runs on the thread this loop lives on (the GUI
    // thread), from Qt's event loop, in the order of posting.
    void post(std::function<void()> task) override;

    // Handles every pending event, user input included, and the posted
    // tasks, then returns.
    void pump() override;

    // Lets paint, timer and other window-system events run, but no user
    // input (and so no menu command) and no posted task: tasks posted
    // meanwhile are held and run once the fetch is over, in order.
    void whileFetching() override;

    // A repeating QTimer.
    std::unique_ptr<Timer> createTimer(int intervalMs, std::function<void()> tick) override;
    // A single-shot QTimer.
    std::unique_ptr<SingleShotTimer> createSingleShotTimer(std::function<void()> fire) override;
    // QSocketNotifiers, served by the event loop and while a fetch waits.
    std::unique_ptr<SocketWatch> watchSocket(int socket, int events, std::function<void(int ready)> ready) override;

    bool fetching() const override { return fetchDepth_ > 0; }

    // Tasks posted and not yet run.
    std::size_t pendingTasks() const;

protected:
    bool event(QEvent* event) override;

private:
    void requestWake();
    void runPendingTasks();

    mutable std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
    bool wakePosted_ = false;
    int fetchDepth_ = 0;
};

// Runs one handler of the window (a key press, a change, a timer tick, a
// posted task). A handler without a failure rule of its own stops at its
// first failure, memory that cannot be had included; the failure ends the
// handler, not the program.
void RunHandler(const std::function<void()>& handler);

}  // namespace korvex
