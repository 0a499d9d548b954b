#include "apps/korvex-lookup/lookup.hpp"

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

Lookup::Lookup(const Sites& sites)
    : inet1_(loop_, OptionsFor(sites)),
      inet_(loop_, OptionsFor(sites)),
      form_(Ports{inet1_, inet_, loop_, dialogs_, shell_}, sites),
      timeoutSeconds_(sites.timeoutSeconds),
      // A search runs exactly while the search box is disabled.
      searchStarts_(form_.weergave.txtZoekRoepnaamEnabled.observe([this](bool enabled) {
          if (!enabled) ++searchesStarted_;
      })) {}

LookupResult Lookup::search(const std::string& callSign, bool paste) {
    const auto deadline = HeadlessEventLoop::Clock::now() + waitBudget();
    // A search that the wait for the call sign before gave up on still runs
    // and holds the search box: it is waited for first, within this call
    // sign's own bound.
    if (interrupted_ || !waitUntilNoSearchRuns(deadline)) return Snapshot(form_, callSign, {}, form_.searching());

    dialogs_.shown.clear();
    const Text text = Utf8ToWindows1252(callSign);
    if (paste) {
        const long runsBefore = form_.startzoekenRuns;
        // One change; the box keeps six. A key is a handler of its own, as
        // in the window.
        RunToFirstFailure([&] { form_.weergave.txtZoekRoepnaam = text; });
        if (form_.startzoekenRuns == runsBefore) RunToFirstFailure([&] { TypeKey(form_, 13); });  // Enter
    } else {
        TypeCallSign(form_, text);
    }

    const bool ended = waitUntilNoSearchRuns(deadline);
    return Snapshot(form_, callSign, dialogs_.shown, !ended);
}

// The association's answer arrives through the event loop, and a
// "newcall=" answer may start a new search, which is waited for too, all
// up to the one deadline.
bool Lookup::waitUntilNoSearchRuns(HeadlessEventLoop::Clock::time_point deadline) {
    loop_.runUntil([this] { return !form_.searching() || interrupted_; }, deadline);
    return !form_.searching();
}

void Lookup::idle(HeadlessEventLoop::Clock::time_point until) {
    loop_.runUntil([this] { return interrupted_; }, until);
}

void Lookup::runUntil(const std::function<bool()>& done) {
    loop_.runUntil([&] { return interrupted_ || done(); }, HeadlessEventLoop::Clock::time_point::max());
}

}  // namespace korvex::lookup
