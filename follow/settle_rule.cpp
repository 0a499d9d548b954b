/*
 * Keeps a short list of senders, each with its latest DX call, when that last changed and whether
 * it was given. Heard and Alive go through Find, which refreshes or adds the sender; a different
 * call in Heard starts the wait anew. Due hands out the calls whose wait is over and marks them
 * given, and NextDue looks at the same two fields, so a timer set by it finds Due ready.
 */
#include "follow/settle_rule.hpp"

#include <algorithm>

namespace korvex::follow {

// At least one: with a limit of 0, Find would erase the end of an empty list.
SettleRule::SettleRule(std::chrono::milliseconds settleTime, std::size_t mostSenders)
    : settleTime_(settleTime), mostSenders_(std::max<std::size_t>(mostSenders, 1)) {}

SettleRule::Sender& SettleRule::Find(const std::string& id, Clock::time_point now) {
    const auto found = std::find_if(senders_.begin(), senders_.end(), [&](const Sender& s) { return s.id == id; });
    if (found != senders_.end()) {
        found->heardAt = now;
        return *found;
    }
    if (senders_.size() >= mostSenders_) {
        const auto oldest = std::min_element(senders_.begin(), senders_.end(),
                                             [](const Sender& a, const Sender& b) { return a.heardAt < b.heardAt; });
        senders_.erase(oldest);
        ++pushedOut_;
    }
    // A new sender starts as given, so that Due and NextDue pass it over until Heard stores a DX
    // call. Due relies on this when it dereferences dxCall.
    senders_.push_back(Sender{id, std::nullopt, now, now, true});
    ++sendersChanged_;
    return senders_.back();
}

void SettleRule::Heard(const std::string& sender, const std::string& dxCall, Clock::time_point now) {
    Sender& s = Find(sender, now);
    // A sender without a Status yet holds nullopt, which differs from "", so a first empty DX call
    // also counts as a change and settles.
    if (s.dxCall == dxCall) return;  // sent again unchanged: no change
    s.dxCall = dxCall;
    s.changedAt = now;
    s.given = false;
}

void SettleRule::Alive(const std::string& sender, Clock::time_point now) { Find(sender, now); }

void SettleRule::Closed(const std::string& sender) {
    if (std::erase_if(senders_, [&](const Sender& s) { return s.id == sender; }) > 0) ++sendersChanged_;
}

bool SettleRule::ForgetSilent(Clock::time_point now, Clock::duration silence) {
    if (std::erase_if(senders_, [&](const Sender& s) { return now - s.heardAt >= silence; }) == 0) return false;
    ++sendersChanged_;
    return true;
}

std::vector<SettleRule::Settled> SettleRule::Due(Clock::time_point now) {
    std::vector<Sender*> due;
    for (Sender& s : senders_) {
        if (!s.given && now - s.changedAt >= settleTime_) due.push_back(&s);
    }
    // The list stands in the order of first hearing, so it is sorted by change here; equal times
    // keep the list order.
    std::stable_sort(due.begin(), due.end(),
                     [](const Sender* a, const Sender* b) { return a->changedAt < b->changedAt; });
    std::vector<Settled> settled;
    for (Sender* s : due) {
        s->given = true;
        settled.push_back({s->id, *s->dxCall});
    }
    return settled;
}

std::optional<SettleRule::Clock::time_point> SettleRule::NextDue() const {
    std::optional<Clock::time_point> next;
    for (const Sender& s : senders_) {
        if (!s.given && (!next || s.changedAt + settleTime_ < *next)) next = s.changedAt + settleTime_;
    }
    return next;
}

std::vector<std::string> SettleRule::Senders() const {
    std::vector<std::string> ids;
    for (const Sender& s : senders_) ids.push_back(s.id);
    return ids;
}

}  // namespace korvex::follow
