// Searching the DX calls that settle, as a user would: the call sign typed
// into the search box key by key once no search runs, so that every step of
// the search is the one a typed call sign takes.
//
// - Only a call sign that the search takes (SearchTakes: letters and
//   digits, "P" first, a digit third, at most six characters) is searched:
//   the base call sign of the DX call (PA3XYZ of PA3XYZ/P), upper-cased.
//   Any other DX call (a foreign station, none at all) is passed over
//   quietly: no message, nothing cleared.
// - A call sign whose record the window shows already is not searched
//   again.
// - While a search runs, the newest settled call sign waits and is searched
//   when the search has ended; those settled in between are dropped.
// - At most one search a second is started by following, however many
//   senders there are: the newest settled call sign waits for its turn.
// - Text typed into the search box by someone else is never typed over: the
//   call sign waits until the box is empty again, and a search started by
//   someone else drops it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/form.hpp"

namespace korvex::follow {

// The call sign that a DX call asks to search (upper case), or nullopt.
std::optional<Text> FollowedCallSign(std::string_view dxCall);

// The call sign as the search box holds it: a call sign of five characters
// that a "newcall=" answer put there carries a blank behind it.
Text WithoutTrailingBlanks(Text text);

class FollowSearch {
public:
    // Enters a call sign into the search box.
    using Enter = std::function<void(const Text& callSign)>;

    // The call sign is typed key by key (TypeCallSign), whenever no search
    // runs and mayEnter holds; while it does not, it is tried again a
    // little later.
    FollowSearch(Form& form, std::function<bool()> mayEnter = {});
    // The same with another way of entering: the lookup tool types it
    // itself, paced.
    FollowSearch(Form& form, Enter enter, std::function<bool()> mayEnter);
    ~FollowSearch();
    FollowSearch(const FollowSearch&) = delete;
    FollowSearch& operator=(const FollowSearch&) = delete;

    // A DX call that has settled. Never enters anything at once: the
    // search box is looked at from the event loop, outside any fetch.
    void settled(std::string_view dxCall);

    // The call sign waiting to be searched.
    const std::optional<Text>& pending() const { return pending_; }

    // Enters the waiting call sign when nothing holds it back. Called by
    // itself after a settled call, the end of a search and an emptied box.
    void check();

    // How long a call sign held back by mayEnter waits before it is tried
    // again.
    static constexpr int kRetryMs = 250;
    // The least time between two searches that following starts.
    static constexpr std::chrono::milliseconds kSpacing{1000};

    // The clock the spacing is kept by; a test may set its own (and call
    // check() as its time goes on).
    using Clock = std::chrono::steady_clock;
    std::function<Clock::time_point()> now = [] { return Clock::now(); };

private:
    void scheduleCheck();
    void searchStarted();
    void boxChanged(const Text& text);

    Form& form_;
    Enter enter_;
    std::function<bool()> mayEnter_;
    std::optional<Text> pending_;
    Text entered_;  // handed to enter_, until its search starts
    Text shown_;    // the call sign the last search started with
    bool entering_ = false;
    bool leftByProgram_ = false;                  // the box holds what a "newcall=" answer left in it
    std::optional<Clock::time_point> enteredAt_;  // when following last started a search
    // What the search box tells, and what is still to come from the event
    // loop: nothing of it reaches this once it is gone.
    PostedTasks posts_;
    std::unique_ptr<EventLoop::SingleShotTimer> retry_;
    Subscription searching_;  // the box enabled or not: whether a search runs
    Subscription typing_;     // the text in the box
};

}  // namespace korvex::follow
