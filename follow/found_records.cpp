#include "follow/found_records.hpp"

#include <algorithm>

#include "engine/ascii.hpp"
#include "follow/follow_search.hpp"

namespace korvex::follow {

void FoundRecords::keep(const Text& callSign, const DisplayTexts& record, Clock::time_point now) {
    std::erase_if(records_, [&](const Kept& k) { return k.callSign == callSign || now - k.at >= kKept; });
    if (records_.size() >= kMost) records_.erase(records_.begin());
    records_.push_back({callSign, record, now});
}

const DisplayTexts* FoundRecords::find(const Text& callSign, Clock::time_point now) const {
    const auto found =
        std::find_if(records_.begin(), records_.end(), [&](const Kept& k) { return k.callSign == callSign; });
    if (found == records_.end() || now - found->at >= kKept) return nullptr;
    return &found->record;
}

SearchRecords::SearchRecords(Form& form, std::function<void(const Text& callSign)> ended)
    : form_(form),
      ended_(std::move(ended)),
      posts_(form.events),
      searching_(form.weergave.txtZoekRoepnaamEnabled.observe([this](bool enabled) {
          if (enabled) {
              searchEnded();
          } else {
              searchStarted();
          }
      })) {}

void SearchRecords::searchStarted() {
    if (form_.fillingWithNewCall()) {
        endedRecord_.reset();  // a replacing call sign goes on with the search that ended
        return;
    }
    keepEnded();
    // STARTZOEKEN disables the box before IVW empties it.
    started_ = AsciiUpper(WithoutTrailingBlanks(form_.weergave.txtZoekRoepnaam));
}

// A replacing call sign of the association ends the search and starts the
// next one in the same step: what ended is kept from the event loop, or
// when the next search of someone else starts, whichever comes first.
void SearchRecords::searchEnded() {
    if (started_.empty()) return;
    endedRecord_ = TextsOf(form_.weergave);
    posts_.post([this] { keepEnded(); });
}

void SearchRecords::keepEnded() {
    if (!endedRecord_) return;
    records_.keep(started_, *endedRecord_, now());
    endedRecord_.reset();
    if (ended_) ended_(started_);
}

const DisplayTexts* SearchRecords::find(const Text& callSign) const {
    if (const DisplayTexts* kept = records_.find(callSign, now())) return kept;
    if (form_.searching() || callSign != started_) return nullptr;
    shown_ = TextsOf(form_.weergave);
    return &shown_;
}

}  // namespace korvex::follow
