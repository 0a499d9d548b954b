/*
 * Keeps one record per sender and works out from the times passed in when its DX call has settled.
 * Both kinds of message go through find, which stamps the sender as heard and adds it when new;
 * heard then restarts the wait if the call differs. due hands over what has waited long enough and
 * marks it given, and nextDue tells when to ask again.
 */
#include "follow/settle_rule.hpp"

#include <algorithm>

namespace korvex::follow {

// With room for 0 senders find would try to erase from an empty list, so at least one is kept.
SettleRule::SettleRule(std::chrono::milliseconds settleTime, std::size_t mostSenders)
    : settleTime_(settleTime), mostSenders_(std::max<std::size_t>(mostSenders, 1)) {}

SettleRule::Sender& SettleRule::find(const std::string& id, Clock::time_point now) {
    const auto found = std::find_if(senders_.begin(), senders_.end(), [&](const Sender& s) { return s.id == id; });
    if (found != senders_.end()) {
        found->heardAt = now;
        found->heardAgain = true;
        return *found;
    }
    if (senders_.size() >= mostSenders_) {
        // Heard once before heard again, then silent longest first.
        const auto first = std::min_element(senders_.begin(), senders_.end(), [](const Sender& a, const Sender& b) {
            return std::pair(a.heardAgain, a.heardAt) < std::pair(b.heardAgain, b.heardAt);
        });
        senders_.erase(first);
        ++pushedOut_;
    }
    // given starts true because there is no DX call yet: due skips such a sender and so does not
    // dereference the empty dxCall.
    senders_.push_back(Sender{id, std::nullopt, now, now, true, false});
    ++sendersChanged_;
    return senders_.back();
}

void SettleRule::heard(const std::string& sender, const std::string& dxCall, Clock::time_point now) {
    Sender& s = find(sender, now);
    // An empty optional differs from "", so a sender's first Status starts the wait even when it
    // holds no DX call.
    if (s.dxCall == dxCall) return;  // sent again unchanged: no change
    s.dxCall = dxCall;
    s.changedAt = now;
    s.given = false;
}

void SettleRule::alive(const std::string& sender, Clock::time_point now) { find(sender, now); }

void SettleRule::closed(const std::string& sender) {
    if (std::erase_if(senders_, [&](const Sender& s) { return s.id == sender; }) > 0) ++sendersChanged_;
}

bool SettleRule::forgetSilent(Clock::time_point now, Clock::duration silence) {
    if (std::erase_if(senders_, [&](const Sender& s) { return now - s.heardAt >= silence; }) == 0) return false;
    ++sendersChanged_;
    return true;
}

std::vector<SettleRule::Settled> SettleRule::due(Clock::time_point now) {
    std::vector<Sender*> due;
    for (Sender& s : senders_) {
        // With 1500 ms, changes at 0, 400 and 800 ms settle at 2300 ms, as each one moved
        // changedAt.
        if (!s.given && now - s.changedAt >= settleTime_) due.push_back(&s);
    }
    std::stable_sort(due.begin(), due.end(),
                     [](const Sender* a, const Sender* b) { return a->changedAt < b->changedAt; });
    std::vector<Settled> settled;
    for (Sender* s : due) {
        s->given = true;
        settled.push_back({s->id, *s->dxCall});
    }
    return settled;
}

std::optional<SettleRule::Clock::time_point> SettleRule::nextDue() const {
    std::optional<Clock::time_point> next;
    for (const Sender& s : senders_) {
        // This may lie in the past when due has not been called since.
        if (!s.given && (!next || s.changedAt + settleTime_ < *next)) next = s.changedAt + settleTime_;
    }
    return next;
}

std::vector<std::string> SettleRule::senders() const {
    std::vector<std::string> ids;
    for (const Sender& s : senders_) ids.push_back(s.id);
    return ids;
}

}  // namespace korvex::follow
