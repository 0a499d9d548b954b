// The budget of one search that was typed (or pasted, or followed), shared
// by every search that the sources' redirects lead it to: the new searches
// that replacing call signs of the association start and the changed call
// signs of the amateur database that are followed. However the two kinds of
// redirect combine, one call sign costs at most kMaxSearches searches and
// asks no source after its deadline.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include "engine/event_loop.hpp"
#include "engine/transfer.hpp"

namespace korvex {

// What a front end tells of the time the user takes: while a box or a
// dialog stands open before the user (the About text, the news, a question,
// a save dialog), the time does not count against a search. Boxes may stand
// in front of each other: the time counts again once the last one closes.
class BoxTime {
public:
    virtual ~BoxTime() = default;
    virtual void boxOpened() = 0;
    virtual void boxClosed() = 0;
};

class SearchBudget final : public BoxTime {
public:
    using Clock = std::chrono::steady_clock;

    // Searches in all, the typed one included.
    static constexpr int kMaxSearches = 10;

    // Ten transfer time-outs and five seconds, from the start of the typed
    // search until the chain ends: room for two searches of five fetches
    // each that all wait out the time-out.
    static constexpr Clock::duration length(int timeoutSeconds) {
        return std::chrono::seconds(10 * timeoutSeconds + 5);
    }

    explicit SearchBudget(int timeoutSeconds) : timeoutSeconds_(timeoutSeconds) {}

    // A search starts: one typed (or followed) opens a fresh budget; a
    // restart or a followed change is one more search of the budget open.
    void searchStarted(bool byHand);

    // Whether a redirect may start one more search: fewer than
    // kMaxSearches so far, and time left.
    bool mayStartAnother() const { return searches_ < kMaxSearches && !spent(); }

    // Whether the deadline has passed: no fetch of the search starts any
    // more. Never before a budget was opened. The time that boxes stood open
    // does not count: a deadline that had not passed when a box opened has
    // not passed while it stands, and comes that much later once it closes.
    bool spent() const { return counted() >= deadline_; }

    int searches() const { return searches_; }

    void boxOpened() override;
    void boxClosed() override;

    // The clock the deadline is kept by; a test may set its own.
    std::function<Clock::time_point()> now = [] { return Clock::now(); };

private:
    // The clock, less the time that boxes stood open.
    Clock::time_point counted() const;

    int timeoutSeconds_;
    int searches_ = 0;
    Clock::time_point deadline_ = Clock::time_point::max();  // on the counted clock
    int boxes_ = 0;                                          // boxes open now
    Clock::time_point boxOpenedAt_{};                        // when the first of them opened
    Clock::duration boxesStood_{};                           // time that boxes stood open before
};

// One of the form's transfer instances, as the search chain fetches
// through it: a fetch that the chain's own code would start once the
// budget is spent fails at once, as a fetch that fails, so the chain ends
// the way a failed fetch ends it. Fetches of others (a menu command run
// while the search waits, or from inside the callbook handler's event pump)
// go through as they are.
class BudgetedTransfer : public Transfer {
public:
    // chainRuns tells whether the code running is the chain's own.
    BudgetedTransfer(Transfer& transfer, const SearchBudget& budget, std::function<bool()> chainRuns);
    BudgetedTransfer(const BudgetedTransfer&) = delete;
    BudgetedTransfer& operator=(const BudgetedTransfer&) = delete;

    Text OpenURL(const Text& url) override;
    void Execute(const Text& url, const Text& operation, const Text& data, const Text& requestHeaders) override;
    Text GetChunk(Number size, DataType type) override { return transfer_.GetChunk(size, type); }
    Number ResponseCode() const override { return transfer_.ResponseCode(); }
    Text ResponseInfo() const override { return transfer_.ResponseInfo(); }

    // The instance itself, whose StateChanged is reported.
    Transfer& transfer() { return transfer_; }

private:
    void refuseWhenSpent() const;

    Transfer& transfer_;
    const SearchBudget& budget_;
    std::function<bool()> chainRuns_;
};

// Sets a depth for as long as it lives, and then gives it back.
class ScopedDepth {
public:
    ScopedDepth(int& depth, int value) : depth_(depth), before_(std::exchange(depth, value)) {}
    ~ScopedDepth() { depth_ = before_; }
    ScopedDepth(const ScopedDepth&) = delete;
    ScopedDepth& operator=(const ScopedDepth&) = delete;

private:
    int& depth_;
    int before_;
};

// The event loop as the search chain sees it: what its event pump runs (a
// menu command, a timer tick) is not the chain's own code.
class ChainEventLoop : public EventLoop {
public:
    ChainEventLoop(EventLoop& loop, int& chainDepth);

    void post(std::function<void()> task) override { loop_.post(std::move(task)); }
    void pump() override;
    void whileFetching() override { loop_.whileFetching(); }
    bool fetching() const override { return loop_.fetching(); }
    std::unique_ptr<Timer> createTimer(int intervalMs, std::function<void()> tick) override {
        return loop_.createTimer(intervalMs, std::move(tick));
    }
    std::unique_ptr<SingleShotTimer> createSingleShotTimer(std::function<void()> fire) override {
        return loop_.createSingleShotTimer(std::move(fire));
    }
    std::unique_ptr<SocketWatch> watchSocket(int socket, int events, std::function<void(int ready)> ready) override {
        return loop_.watchSocket(socket, events, std::move(ready));
    }

private:
    EventLoop& loop_;
    int& chainDepth_;
};

}  // namespace korvex
