/*
 * Connects a search's ports, timers and display record to their handlers, and decides which
 * redirects may go on. A followed change stays within the running search, while a replacing call
 * sign goes through the search box, whose change handler reads the flags set here.
 */
#include "engine/form.hpp"

#include <algorithm>

#include "engine/ascii.hpp"
#include "engine/chain.hpp"

namespace korvex {

namespace {

bool Contains(const std::vector<Text>& list, const Text& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace

// Each search empties thisSearch_, but only one started by hand empties sinceStartByHand_, so call
// signs from earlier restarts stay refused. After ten restarts newcallRestarts_ is 10 and
// mayRestartWith refuses the next.
void RedirectBounds::searchStarted(const Text& callSign, bool byHand) {
    followedChanges_ = 0;
    newcallRestarts_ = byHand ? 0 : newcallRestarts_ + 1;
    if (byHand) sinceStartByHand_.clear();
    thisSearch_.clear();
    thisSearch_.push_back(callSign);
    sinceStartByHand_.push_back(callSign);
}

bool RedirectBounds::mayFollowChange(const Text& newCallSign) const {
    return followedChanges_ < kMaxFollowedChanges && !Contains(thisSearch_, newCallSign);
}

void RedirectBounds::changeFollowed(const Text& newCallSign) {
    ++followedChanges_;
    thisSearch_.push_back(newCallSign);
    sinceStartByHand_.push_back(newCallSign);
}

bool RedirectBounds::mayRestartWith(const Text& callSign) const {
    return newcallRestarts_ < kMaxNewcallRestarts && !Contains(sinceStartByHand_, callSign);
}

bool IsCallSignText(const Text& text) {
    // Empty text passes too, since all_of holds for an empty range.
    return std::all_of(text.begin(), text.end(), [](char c) { return IsLetter(c) || IsDigit(c) || c == ' '; });
}

Form::Form(const Ports& ports, Sites sites)
    : budget_(sites.timeoutSeconds),
      events_(ports.events, chainDepth_),
      inet1_(ports.Inet1, budget_, [this] { return chainDepth_ > 0; }),
      inet_(ports.Inet, budget_, [this] { return chainDepth_ > 0; }),
      Inet1(inet1_),
      Inet(inet_),
      events(events_),
      dialogs(ports.dialogs),
      shell(ports.shell),
      sites(std::move(sites)) {
    weergave.txtZoekRoepnaam.onChange = [this] { txtZoekRoepnaam_Change(*this); };
    inet1_.transfer().StateChanged = [this](int state) {
        // Named so that it lives until the handler returns; the fetches made there then count as
        // the chain's.
        const auto inChain = chainRuns();
        Inet1_StateChanged(*this, state);
    };

    timer1_ = events.createTimer(500, [this] { Timer1_Timer(*this); });
    timer2_ = events.createTimer(500, [this] { Timer2_Timer(*this); });
    // Observed only once both timers exist, because the callbacks dereference them.
    timer1Enabled_ = weergave.Timer1Enabled.observe([this](bool on) { on ? timer1_->start() : timer1_->stop(); });
    timer2Enabled_ = weergave.Timer2Enabled.observe([this](bool on) { on ? timer2_->start() : timer2_->stop(); });
}

// The handler captures this form, so it must not stay behind on the transfer.
Form::~Form() { inet1_.transfer().StateChanged = nullptr; }

void Form::fillSearchBoxWithNewCall(const Text& text) {
    // The bounds are asked about the text cut to the box's maximum length.
    const Text arriving = text.substr(0, weergave.txtZoekRoepnaam.maxLength());
    fillingWithNewCall_ = true;
    // A restart is one more search of the typed search's budget.
    autoStartSuppressed_ = !redirects.mayRestartWith(arriving) || !budget.mayStartAnother();
    try {
        weergave.txtZoekRoepnaam = text;
    } catch (...) {
        // Cleared on failure as well, or a later change by hand would pass for a replacing call
        // sign.
        fillingWithNewCall_ = autoStartSuppressed_ = false;
        throw;
    }
    fillingWithNewCall_ = autoStartSuppressed_ = false;
}

}  // namespace korvex
