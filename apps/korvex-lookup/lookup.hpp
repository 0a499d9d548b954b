// The search chain run headlessly, one call sign after the other, exactly as
// the window runs it: one display record, the call sign entered into the
// search box as a user would.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/korvex-lookup/result.hpp"
#include "cache/cached_curl_transfers.hpp"
#include "engine/form.hpp"
#include "headless/headless_event_loop.hpp"

namespace korvex::lookup {

// Message boxes answered at once: OK, or No where the box asks.
class AnsweringDialogs : public Dialogs {
public:
    std::vector<Text> shown;
    Answer MsgBox(const Text& prompt, Buttons buttons, const Text&) override {
        shown.push_back(prompt);
        return buttons == Buttons::OK ? Answer::OK : Answer::No;
    }
};

// The lookups open nothing.
class NoShell : public Shell {
public:
    void Open(const Text&) override {}
};

class Lookup {
public:
    // The searches use the page cache in store (none: nullptr) as use says.
    explicit Lookup(const Sites& sites, std::unique_ptr<cache::PageStore> store = nullptr,
                    cache::CacheUse use = cache::CacheUse::Off);

    // Enters the call sign (UTF-8) into the search box, cut to the six
    // characters the box takes, typed key by key
    // (after deleting with Backspace what a search left in the box) or
    // pasted in one change, presses Enter unless that already started
    // STARTZOEKEN, and waits until no search is running: at most
    // waitBudget() in all, from the moment the call sign comes in,
    // replacing call signs of the association included. A search still
    // running then is given up on, and the record says so (zoekend).
    LookupResult search(const std::string& callSign, bool paste);

    // What the search box holds once the call sign (UTF-8) is entered: at
    // most its first six characters, upper-cased unless pasted.
    Text entered(const std::string& callSign, bool paste) const;
    // Whether the call sign has more characters than the box takes.
    bool longerThanTheBox(const std::string& callSign) const;

    // The budget of one typed search (ten transfer time-outs and five
    // seconds): its chain starts no fetch after that, so the wait passes it
    // by one fetch at most.
    std::chrono::seconds waitBudget() const {
        return std::chrono::duration_cast<std::chrono::seconds>(SearchBudget::length(timeoutSeconds_));
    }

    // Called once, when the first search would ask a placeholder host.
    void tellPlaceholderHostsWith(std::function<void()> tell) { form_.tellPlaceholderHosts = std::move(tell); }

    // How many requests went to the sources: a call sign that is refused
    // asks none, and neither does a search that the cache answers whole.
    long sourceRequests() const { return transfers_.cache().asked(); }

    // Whether the search of callSign would begin with a page that the
    // cache holds (its licence registry page): then it most likely asks no
    // source at all.
    bool beginsFromCache(const std::string& callSign, bool paste);

    // The first request to a source from now on waits until then (none:
    // no wait). The wait runs the loop as a fetch does, and counts neither
    // towards the search's budget nor towards the wait for its end.
    void holdSourcesUntil(std::optional<HeadlessEventLoop::Clock::time_point> until) { holdUntil_ = until; }

    // Runs the event loop (the transfers, and whatever else watches it)
    // until the time has come, or until done() holds. Both end at once once
    // the run is interrupted.
    void idle(HeadlessEventLoop::Clock::time_point until);
    void runUntil(const std::function<bool()>& done);

    // Ends every wait at once, the one running included, and cuts off the
    // fetch in flight: a search still running fails every fetch still to
    // come at once, as a failed fetch does, and is given up on; no source is
    // asked any more.
    void interrupt() {
        interrupted_ = true;
        transfers_.stop();
    }
    bool interrupted() const { return interrupted_; }

    // The search box and display record that the searches run in, and the
    // event loop that drives them.
    Form& form() { return form_; }
    EventLoop& events() { return loop_; }
    cache::PageCache& cache() { return transfers_.cache(); }

private:
    using Clock = HeadlessEventLoop::Clock;

    // The call sign (UTF-8) in the box's characters, cut to the six it takes.
    Text cutToTheBox(const std::string& callSign) const;
    bool waitUntilNoSearchRuns(Clock::time_point deadline, Clock::duration heldBefore);
    void waitForHold();

    HeadlessEventLoop loop_;
    cache::CachedCurlTransfers transfers_;
    AnsweringDialogs dialogs_;
    NoShell shell_;
    Form form_;
    Sites sites_;
    int timeoutSeconds_;
    bool interrupted_ = false;
    std::optional<Clock::time_point> holdUntil_;
    Clock::duration held_{};  // how long requests were held in all
};

}  // namespace korvex::lookup
