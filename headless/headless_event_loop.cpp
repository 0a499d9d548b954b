/*
 * Runs posted tasks, timers and socket watches in turn on the thread that pumps the loop. Other
 * threads hand work over through a queue under a mutex, and an eventfd wakes the loop when it
 * sleeps in its socket wait. Timers and watches live as shared state in maps keyed by id, and the
 * handle given to the caller takes its entry out when destroyed. Neither map is locked, so handles
 * belong to the loop's own thread and must not outlive the loop.
 */
#include "headless/headless_event_loop.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <system_error>
#include <vector>

#include "engine/step_rule.hpp"
#include "headless/poll_wait.hpp"

namespace korvex {

// A repeating timer and a single-shot timer in one: which it is was
// decided when it was made.
class HeadlessEventLoop::HeadlessTimer final : public EventLoop::Timer, public EventLoop::SingleShotTimer {
public:
    HeadlessTimer(HeadlessEventLoop& loop, int id, std::shared_ptr<TimerState> state)
        : loop_(loop), id_(id), state_(std::move(state)) {}
    ~HeadlessTimer() override { loop_.timers_.erase(id_); }

    void start() override { start(state_->intervalMs); }
    // Starting a running timer again moves its due time: with a delay of 50 ms, a second start 30
    // ms later makes it due 80 ms after the first.
    void start(int delayMs) override {
        state_->running = true;
        state_->due = Clock::now() + std::chrono::milliseconds(delayMs);
    }
    void stop() override { state_->running = false; }

private:
    HeadlessEventLoop& loop_;
    int id_;
    std::shared_ptr<TimerState> state_;
};

class HeadlessEventLoop::HeadlessSocketWatch : public EventLoop::SocketWatch {
public:
    HeadlessSocketWatch(HeadlessEventLoop& loop, int id, std::shared_ptr<WatchState> state)
        : loop_(loop), id_(id), state_(std::move(state)) {}
    ~HeadlessSocketWatch() override { loop_.watches_.erase(id_); }

    void watch(int events) override { state_->events = events; }

private:
    HeadlessEventLoop& loop_;
    int id_;
    std::shared_ptr<WatchState> state_;
};

// Non-blocking, so that neither waking the loop nor clearing the wake-up can hang.
HeadlessEventLoop::HeadlessEventLoop() : wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (!wake_) throw std::system_error(errno, std::generic_category(), "eventfd");
}

HeadlessEventLoop::~HeadlessEventLoop() = default;

void HeadlessEventLoop::post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    // Read under the same lock in which the loop finds the queue empty and marks itself sleeping,
    // so no task can slip in between unnoticed. An awake loop needs no write.
    if (sleeping_) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(wake_.get(), &one, sizeof one);
    }
}

void HeadlessEventLoop::pump() {
    runTasks();
    runDueTimers();
    serveSockets(Clock::duration::zero());
}

// Leaves posted tasks in the queue until the next pump or runUntil; only timers and sockets are
// served. The depth is counted back by a destructor, so it is right even when a callback throws.
void HeadlessEventLoop::whileFetching() {
    struct Fetching {
        int& depth;
        explicit Fetching(int& d) : depth(++d) {}
        ~Fetching() { --depth; }
    } fetching(fetchDepth_);
    runDueTimers();
    serveSockets(Clock::duration::zero());
}

void HeadlessEventLoop::runTasks() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) return;
        // Tasks run without the lock, so a task may post; what it posts waits for the next round,
        // and a task that keeps posting itself cannot hold up timers and sockets.
        batch.swap(tasks_);
    }
    for (auto& task : batch) RunToFirstFailure(task);
}

std::unique_ptr<HeadlessEventLoop::HeadlessTimer> HeadlessEventLoop::makeTimer(int intervalMs, bool singleShot,
                                                                               std::function<void()> tick) {
    auto state = std::make_shared<TimerState>();
    state->intervalMs = intervalMs;
    state->singleShot = singleShot;
    state->tick = std::move(tick);
    const int id = nextId_++;
    timers_[id] = state;
    return std::make_unique<HeadlessTimer>(*this, id, std::move(state));
}

std::unique_ptr<EventLoop::Timer> HeadlessEventLoop::createTimer(int intervalMs, std::function<void()> tick) {
    return makeTimer(intervalMs, false, std::move(tick));
}

std::unique_ptr<EventLoop::SingleShotTimer> HeadlessEventLoop::createSingleShotTimer(std::function<void()> fire) {
    return makeTimer(0, true, std::move(fire));
}

std::unique_ptr<EventLoop::SocketWatch> HeadlessEventLoop::watchSocket(int socket, int events,
                                                                       std::function<void(int ready)> ready) {
    auto state = std::make_shared<WatchState>(WatchState{socket, events, std::move(ready)});
    const int id = nextId_++;
    watches_[id] = state;
    return std::make_unique<HeadlessSocketWatch>(*this, id, state);
}

void HeadlessEventLoop::runDueTimers() {
    const auto now = Clock::now();
    // Collected before any tick runs, because a tick may create or destroy timers and so change
    // the map being walked.
    std::vector<std::shared_ptr<TimerState>> due;
    for (const auto& [id, state] : timers_) {
        if (state->running && state->due <= now) due.push_back(state);
    }
    for (const auto& state : due) {
        if (!state->running || state->due > now) continue;  // stopped or started afresh by an earlier tick
        // Settled before the tick, so that a start or stop inside it has the last word. A
        // repeating timer counts on from now and drops missed ticks: due at 1000 ms with an
        // interval of 100 and reached at 1350, it ticks once and is next due at 1450.
        if (state->singleShot) state->running = false;
        else state->due = now + std::chrono::milliseconds(state->intervalMs);
        RunToFirstFailure(state->tick);
    }
}

void HeadlessEventLoop::serveSockets(Clock::duration timeout) {
    // The lists of the last wait are taken over (a watch served below that
    // pumps again makes lists of its own) and handed back at the end.
    KeptList<pollfd> keptPolled(polled_);
    KeptList<int> keptIds(polledIds_);
    std::vector<pollfd>& polled = *keptPolled;
    std::vector<int>& ids = *keptIds;
    for (const auto& [id, state] : watches_) {
        // Left out altogether, since poll reports errors and hang-ups even when no events are
        // asked for.
        if (state->events == 0) continue;
        polled.push_back(
            {state->socket, PollEvents((state->events & kReadable) != 0, (state->events & kWritable) != 0), 0});
        ids.push_back(id);
    }
    bool sleeping = false;
    if (timeout != Clock::duration::zero()) {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) sleeping = sleeping_ = true;
    }
    if (!sleeping && polled.empty()) return;
    // Must stay last: polled[i] belongs to ids[i] for every socket, and the wake-up is read from
    // the back.
    if (sleeping) polled.push_back({wake_.get(), POLLIN, 0});

    // Only a wait that sleeps waits: with a timeout of zero, or with tasks
    // queued, the sockets are only looked at.
    std::optional<std::chrono::nanoseconds> wait = std::chrono::nanoseconds::zero();
    // A negative timeout waits without limit.
    if (sleeping) wait = timeout < Clock::duration::zero() ? std::nullopt : std::optional(timeout);
    const int ready = WaitForSockets(polled, wait);
    if (sleeping) {
        std::lock_guard lock(mutex_);
        sleeping_ = false;
        if (polled.back().revents != 0) {
            std::uint64_t count;
            // One read resets the eventfd's counter, however many posts added to it.
            [[maybe_unused]] const ssize_t read = ::read(wake_.get(), &count, sizeof count);
        }
    }
    if (ready <= 0) return;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (polled[i].revents == 0) continue;
        const auto found = watches_.find(ids[i]);
        if (found == watches_.end()) continue;                    // ended by a watch served before it
        const std::shared_ptr<WatchState> state = found->second;  // lives on while it is served
        int events =
            ((polled[i].revents & POLLIN) != 0 ? kReadable : 0) | ((polled[i].revents & POLLOUT) != 0 ? kWritable : 0);
        // An error or hang-up is passed on as whatever the watch waits for, so its callback runs
        // and can meet the failure itself.
        if ((polled[i].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) events = state->events;
        // Asked again, as a watch served earlier in this round may have changed what this one
        // waits for.
        events &= state->events;
        if (events != 0) RunToFirstFailure([&] { state->ready(events); });
    }
}

HeadlessEventLoop::Clock::time_point HeadlessEventLoop::nextTimer(Clock::time_point limit) const {
    auto next = limit;
    for (const auto& [id, state] : timers_) {
        if (state->running && state->due < next) next = state->due;
    }
    return next;
}

// The condition is tested before the deadline, so one that holds just in time still gives true. It
// is tested once per round: a change made on another thread should come with a post, or the sleep
// lasts until the next timer, socket event or deadline.
bool HeadlessEventLoop::runUntil(const std::function<bool()>& done, Clock::time_point deadline) {
    while (!done()) {
        const auto now = Clock::now();
        if (now >= deadline) return false;
        // At least a moment, so that the wait is a wait even for a timer
        // that is due.
        serveSockets(std::max(nextTimer(deadline) - now, Clock::duration(std::chrono::microseconds(1))));
        runTasks();
        runDueTimers();
    }
    return true;
}

// Tasks of a batch already taken out to run are not counted.
std::size_t HeadlessEventLoop::pendingTasks() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

}  // namespace korvex
