// What the searches found, kept while following, so that a contact logged
// after the DX call has moved on is filled without asking the sources
// again: the records of the last kMost call signs searched, each for
// kKept after its search ended.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "engine/display_fields.hpp"
#include "engine/form.hpp"

namespace korvex::follow {

class FoundRecords {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kMost = 256;
    static constexpr std::chrono::hours kKept{1};

    // Keeps the record of callSign (upper case), in place of one kept
    // before; the one kept longest goes when kMost are kept.
    void keep(const Text& callSign, const DisplayTexts& record, Clock::time_point now);
    // The record of callSign while it is kept; nullptr otherwise.
    const DisplayTexts* find(const Text& callSign, Clock::time_point now) const;
    std::size_t size() const { return records_.size(); }

private:
    struct Kept {
        Text callSign;
        DisplayTexts record;
        Clock::time_point at;
    };
    std::vector<Kept> records_;  // oldest first
};

// Keeps the record of every search of the form that ends, under the call
// sign it was started with (the one typed, also when a replacing call sign
// of the association restarted it), and tells ended which one it was.
class SearchRecords {
public:
    using Clock = FoundRecords::Clock;

    SearchRecords(Form& form, std::function<void(const Text& callSign)> ended = {});
    SearchRecords(const SearchRecords&) = delete;
    SearchRecords& operator=(const SearchRecords&) = delete;

    void setEnded(std::function<void(const Text& callSign)> ended) { ended_ = std::move(ended); }

    // The record of the last finished search of callSign: kept, or the one
    // the window shows.
    const DisplayTexts* find(const Text& callSign) const;

    // The clock records are kept by; a test may set its own.
    std::function<Clock::time_point()> now = [] { return Clock::now(); };

private:
    void searchStarted();
    void searchEnded();
    void keepEnded();

    Form& form_;
    std::function<void(const Text&)> ended_;
    FoundRecords records_;
    Text started_;                             // the call sign of the search running, or of the last one
    std::optional<DisplayTexts> endedRecord_;  // of a search that ended, until it is kept
    mutable DisplayTexts shown_;
    PostedTasks posts_;
    Subscription searching_;
};

}  // namespace korvex::follow
