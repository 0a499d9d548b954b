#include "apps/korvex-lookup/lookup.hpp"

#include <algorithm>
#include <thread>

#include "codec/windows1252.hpp"
#include "engine/chain.hpp"
#include "engine/step_rule.hpp"

namespace korvex::lookup {

namespace {

TransferOptions OptionsFor(const Sites& sites) {
    TransferOptions options;
    options.transferTimeoutMs = sites.timeoutSeconds * 1000;
    return options;
}

}  // namespace

Text Lookup::cutToTheBox(const std::string& callSign) const {
    return Utf8ToWindows1252(callSign).substr(0, form_.weergave.txtZoekRoepnaam.maxLength());
}

Text Lookup::entered(const std::string& callSign, bool paste) const {
    Text text = cutToTheBox(callSign);
    return paste ? text : Upper(text);
}

bool Lookup::longerThanTheBox(const std::string& callSign) const {
    return Utf8ToWindows1252(callSign).size() > form_.weergave.txtZoekRoepnaam.maxLength();
}

Lookup::Lookup(const Sites& sites, std::unique_ptr<cache::PageStore> store, cache::CacheUse use)
    : transfers_(loop_, OptionsFor(sites), sites, std::move(store)),
      form_(Ports{transfers_.inet1(), transfers_.inet(), loop_, dialogs_, shell_}, sites),
      sites_(sites),
      timeoutSeconds_(sites.timeoutSeconds) {
    transfers_.cache().setUse(use);
    transfers_.cache().beforeAsking = [this] { waitForHold(); };
    // The budget's clock stands still while requests are held.
    form_.budget.now = [this] { return SearchBudget::Clock::now() - held_; };
}

bool Lookup::beginsFromCache(const std::string& callSign, bool paste) {
    return transfers_.cache().answerFor(cache::FirstRequestOf(sites_, entered(callSign, paste))).has_value();
}

// Inside a fetch: the loop serves its timers and watched sockets (a
// follower's, the signals'), and runs no posted task.
void Lookup::waitForHold() {
    if (!holdUntil_) return;
    const Clock::time_point until = *holdUntil_;
    holdUntil_.reset();
    const Clock::time_point start = Clock::now();
    for (Clock::time_point now = start; !interrupted_ && now < until; now = Clock::now()) {
        loop_.whileFetching();
        std::this_thread::sleep_for(std::min<Clock::duration>(until - now, std::chrono::milliseconds(20)));
    }
    held_ += Clock::now() - start;
}

LookupResult Lookup::search(const std::string& callSign, bool paste) {
    const auto deadline = HeadlessEventLoop::Clock::now() + waitBudget();
    const Clock::duration heldBefore = held_;
    // A search that the wait for the call sign before gave up on still runs
    // and holds the search box: it is waited for first, within this call
    // sign's own bound.
    if (interrupted_ || !waitUntilNoSearchRuns(deadline, heldBefore)) {
        return Snapshot(form_, callSign, {}, form_.searching());
    }

    dialogs_.shown.clear();
    // The box takes six characters: keys typed beyond them would land in
    // the box of a search that has ended (one refused by the registry ends
    // at once), where the first of them clears its record.
    const Text text = cutToTheBox(callSign);
    if (paste) {
        const long runsBefore = form_.startzoekenRuns;
        // One change; the box keeps six. A key is a handler of its own, as
        // in the window.
        RunToFirstFailure([&] { form_.weergave.txtZoekRoepnaam = text; });
        if (form_.startzoekenRuns == runsBefore) RunToFirstFailure([&] { TypeKey(form_, 13); });  // Enter
    } else {
        TypeCallSign(form_, text);
    }

    const bool ended = waitUntilNoSearchRuns(deadline, heldBefore);
    return Snapshot(form_, callSign, dialogs_.shown, !ended);
}

// The association's answer arrives through the event loop, and a
// "newcall=" answer may start a new search, which is waited for too, all
// up to the one deadline, moved on by the time requests were held since
// heldBefore.
bool Lookup::waitUntilNoSearchRuns(Clock::time_point deadline, Clock::duration heldBefore) {
    const auto done = [this] { return !form_.searching() || interrupted_; };
    while (!loop_.runUntil(done, deadline + (held_ - heldBefore)) && Clock::now() < deadline + (held_ - heldBefore)) {
    }
    return !form_.searching();
}

void Lookup::idle(HeadlessEventLoop::Clock::time_point until) {
    loop_.runUntil([this] { return interrupted_; }, until);
}

void Lookup::runUntil(const std::function<bool()>& done) {
    loop_.runUntil([&] { return interrupted_ || done(); }, HeadlessEventLoop::Clock::time_point::max());
}

}  // namespace korvex::lookup
