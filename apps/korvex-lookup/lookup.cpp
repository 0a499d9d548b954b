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
      timeoutSeconds_(sites.timeoutSeconds) {
    // A search runs exactly while the search box is disabled.
    form_.weergave.txtZoekRoepnaamEnabled.observe([this](bool enabled) {
        if (!enabled) ++searchesStarted_;
    });
}

LookupResult Lookup::search(const std::string& callSign, bool paste) {
    const auto deadline = HeadlessEventLoop::Clock::now() + waitBudget();
    // A search that the wait for the call sign before gave up on still runs
    // and holds the search box: it is waited for first, within this call
    // sign's own bound.
    if (!waitUntilNoSearchRuns(deadline)) return Snapshot(form_, callSign, {}, true);

    dialogs_.shown.clear();
    const Text text = Utf8ToWindows1252(callSign);
    const long runsBefore = form_.startzoekenRuns;
    // Every key is a handler of its own, as in the window: one that fails
    // (for want of memory) ends there, and the next key still comes.
    const auto key = [this](int KeyAscii) { RunToFirstFailure([&] { TypeKey(form_, KeyAscii); }); };

    if (paste) {
        // One change; the box keeps six.
        RunToFirstFailure([&] { form_.weergave.txtZoekRoepnaam = text; });
    } else {
        // A search can leave text in the box: the short replacing call sign
        // of a "newcall=" answer, or one that was not searched again. A user
        // deletes it before typing the next call sign; typed behind it, the
        // call sign would not be the one searched.
        auto& box = form_.weergave.txtZoekRoepnaam;
        for (std::size_t i = 0; i < box.maxLength() && !box.get().empty() && form_.weergave.txtZoekRoepnaamEnabled;
             ++i) {
            key(8);  // Backspace
        }
        for (const char c : text) key(static_cast<unsigned char>(c));
    }
    if (form_.startzoekenRuns == runsBefore) key(13);  // Enter

    const bool ended = waitUntilNoSearchRuns(deadline);
    return Snapshot(form_, callSign, dialogs_.shown, !ended);
}

// The association's answer arrives through the event loop, and a
// "newcall=" answer may start a new search, which is waited for too, all
// up to the one deadline.
bool Lookup::waitUntilNoSearchRuns(HeadlessEventLoop::Clock::time_point deadline) {
    return loop_.runUntil([this] { return !form_.searching(); }, deadline);
}

}  // namespace korvex::lookup
