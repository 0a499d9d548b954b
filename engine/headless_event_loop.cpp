/*
 * Runs posted tasks and due timers on whichever thread calls pump or runUntil. Posting locks the
 * queue and wakes a waiting runUntil, which sleeps until a task arrives, the nearest timer is due
 * or the deadline comes, then pumps and tests its condition again. The timer map has no lock, so
 * timers belong to the pumping thread alone.
 */
#include "headless_event_loop.hpp"

#include <vector>

#include "step_rule.hpp"

namespace korvex {

class HeadlessEventLoop::HeadlessTimer : public EventLoop::Timer {
public:
    HeadlessTimer(HeadlessEventLoop& loop, int id, std::shared_ptr<TimerState> state)
        : loop_(loop), id_(id), state_(std::move(state)) {}
    // Needs the loop still alive, so timers must be destroyed before it.
    ~HeadlessTimer() override { loop_.timers_.erase(id_); }

    void start() override {
        state_->running = true;
        state_->due = Clock::now() + std::chrono::milliseconds(state_->intervalMs);
    }
    void stop() override { state_->running = false; }

private:
    HeadlessEventLoop& loop_;
    int id_;
    std::shared_ptr<TimerState> state_;
};

HeadlessEventLoop::HeadlessEventLoop() = default;
HeadlessEventLoop::~HeadlessEventLoop() = default;

void HeadlessEventLoop::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_all();
}

void HeadlessEventLoop::pump() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        // Swapping empties the queue under the lock, yet tasks run without it: a task may post
        // without deadlock, and what it posts waits for the next pump.
        batch.swap(tasks_);
    }
    for (auto& task : batch) RunToFirstFailure(task);
    runDueTimers();
}

std::unique_ptr<EventLoop::Timer> HeadlessEventLoop::createTimer(int intervalMs,
                                                                 std::function<void()> tick) {
    // Shared by the map and the handle; it does not tick until start is called.
    auto state = std::make_shared<TimerState>();
    state->intervalMs = intervalMs;
    state->tick = std::move(tick);
    const int id = nextTimerId_++;
    timers_[id] = state;
    return std::make_unique<HeadlessTimer>(*this, id, state);
}

void HeadlessEventLoop::runDueTimers() {
    const auto now = Clock::now();
    // Collected first, since a tick may create or destroy timers and so change the map.
    std::vector<std::shared_ptr<TimerState>> due;
    for (const auto& [id, state] : timers_) {
        if (state->running && state->due <= now) due.push_back(state);
    }
    for (const auto& state : due) {
        if (!state->running || state->due > now) continue;  // stopped by an earlier tick
        // Counted from now and set before the tick, so missed ticks are dropped and a stop or
        // start inside the tick stands. With interval 500 and due time 1000, a pump at 2300 ticks
        // once and sets 2800.
        state->due = now + std::chrono::milliseconds(state->intervalMs);
        RunToFirstFailure(state->tick);
    }
}

HeadlessEventLoop::Clock::time_point HeadlessEventLoop::nextWake(Clock::time_point deadline) const {
    auto wake = deadline;
    for (const auto& [id, state] : timers_) {
        if (state->running && state->due < wake) wake = state->due;
    }
    return wake;
}

bool HeadlessEventLoop::runUntil(const std::function<bool()>& done, Clock::time_point deadline) {
    // The condition is tested before the deadline, so it can still succeed after the deadline has
    // passed.
    while (!done()) {
        if (Clock::now() >= deadline) return false;
        {
            std::unique_lock lock(mutex_);
            // The predicate catches a task posted before the wait began, whose notification would
            // otherwise be missed.
            wake_.wait_until(lock, nextWake(deadline), [this] { return !tasks_.empty(); });
        }
        pump();
    }
    return true;
}

std::size_t HeadlessEventLoop::pendingTasks() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

}  // namespace korvex
