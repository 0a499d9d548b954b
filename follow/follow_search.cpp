#include "follow/follow_search.hpp"

#include "engine/ascii.hpp"
#include "engine/call_sign.hpp"
#include "engine/chain.hpp"
#include "engine/step_rule.hpp"

namespace korvex::follow {

Text WithoutTrailingBlanks(Text text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::optional<Text> FollowedCallSign(std::string_view dxCall) {
    const Text call = AsciiUpper(BaseCallSign(dxCall));
    if (!SearchTakes(call)) return std::nullopt;
    return call;
}

FollowSearch::FollowSearch(Form& form, std::function<bool()> mayEnter)
    : FollowSearch(
          form, [&form](const Text& callSign) { TypeCallSign(form, callSign); }, std::move(mayEnter)) {}

FollowSearch::FollowSearch(Form& form, Enter enter, std::function<bool()> mayEnter)
    : form_(form),
      enter_(std::move(enter)),
      mayEnter_(std::move(mayEnter)),
      posts_(form.events),
      retry_(form.events.createSingleShotTimer([this] { scheduleCheck(); })),
      searching_(form.weergave.txtZoekRoepnaamEnabled.observe([this](bool enabled) {
          if (enabled) {
              scheduleCheck();  // a search has ended
          } else {
              searchStarted();
          }
      })),
      typing_(form.weergave.txtZoekRoepnaam.observe([this](const Text& text) { boxChanged(text); })) {}

FollowSearch::~FollowSearch() = default;

void FollowSearch::settled(std::string_view dxCall) {
    const std::optional<Text> callSign = FollowedCallSign(dxCall);
    if (!callSign) return;  // not one the search takes: passed over quietly
    pending_ = callSign;    // the newest waits; one waiting before is dropped
    scheduleCheck();
}

// Posted, so that it runs from the event loop and never inside a fetch,
// whose waiting serves the timers and sockets but runs no posted task.
void FollowSearch::scheduleCheck() {
    posts_.post([this] { check(); });
}

void FollowSearch::check() {
    if (!pending_ || entering_) return;
    if (form_.searching()) return;  // checked again when the search has ended
    if (*pending_ == shown_ || *pending_ == WithoutTrailingBlanks(form_.HuidigeRoepnaam)) {
        pending_.reset();  // its record is the one shown
        return;
    }
    const Text& box = form_.weergave.txtZoekRoepnaam;
    if (!box.empty() && !leftByProgram_) return;  // someone is typing: checked again when the box is empty
    if (mayEnter_ && !mayEnter_()) {
        retry_->start(kRetryMs);
        return;
    }
    const Clock::time_point at = now();
    if (enteredAt_ && at < *enteredAt_ + kSpacing) {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*enteredAt_ + kSpacing - at);
        retry_->start(static_cast<int>(wait.count()));
        return;
    }
    const Text callSign = *pending_;
    pending_.reset();
    enteredAt_ = at;
    entered_ = callSign;
    entering_ = true;
    RunToFirstFailure([&] { enter_(callSign); });
    entering_ = false;
}

void FollowSearch::searchStarted() {
    // The search box still holds the call sign: STARTZOEKEN disables the
    // box before IVW empties it.
    const Text started = WithoutTrailingBlanks(form_.weergave.txtZoekRoepnaam);
    if (!form_.fillingWithNewCall()) {
        // A search that someone else started (a call sign typed by hand)
        // wins over the one waiting. A "newcall=" restart goes on with the
        // search that was running.
        if (started != entered_) pending_.reset();
        entered_.clear();
    }
    shown_ = started;
}

void FollowSearch::boxChanged(const Text& text) {
    if (form_.fillingWithNewCall()) {
        leftByProgram_ = true;
    } else if (!entering_) {
        leftByProgram_ = false;
    }
    if (text.empty() && pending_) scheduleCheck();
}

}  // namespace korvex::follow
