#include "lookup.hpp"

#include "chain.hpp"
#include "windows1252.hpp"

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

LookupResult Lookup::Search(const std::string& callSign, bool paste) {
    dialogs_.shown.clear();
    const Text text = Utf8ToWindows1252(callSign);
    const long runsBefore = form_.startzoekenRuns;

    if (paste) {
        form_.weergave.txtZoekRoepnaam = text;  // one change; the box keeps six
    } else {
        // A search can leave text in the box: the short replacing call sign
        // of a "newcall=" answer, or one that was not searched again. A user
        // deletes it before typing the next call sign; typed behind it, the
        // call sign would not be the one searched.
        auto& box = form_.weergave.txtZoekRoepnaam;
        while (!box.get().empty() && form_.weergave.txtZoekRoepnaamEnabled) TypeKey(form_, 8);  // Backspace
        for (const char c : text) TypeKey(form_, static_cast<unsigned char>(c));
    }
    if (form_.startzoekenRuns == runsBefore) TypeKey(form_, 13);  // Enter

    const bool ended = WaitUntilNoSearchRuns();
    return Snapshot(form_, callSign, dialogs_.shown, !ended);
}

// The association's answer arrives through the event loop, and a
// "newcall=" answer may start a new search, which is waited for too. Each
// wait for an answer is bounded by the transfer time-out; the margin here
// only guards against an answer that never comes.
bool Lookup::WaitUntilNoSearchRuns() {
    const auto budget = std::chrono::seconds(2 * timeoutSeconds_ + 5);
    long runs = form_.startzoekenRuns;
    auto deadline = HeadlessEventLoop::Clock::now() + budget;
    while (form_.Zoekend()) {
        const bool progressed = loop_.runUntil(
            [&] { return !form_.Zoekend() || form_.startzoekenRuns != runs; }, deadline);
        if (!progressed) return false;
        if (form_.startzoekenRuns != runs) {
            runs = form_.startzoekenRuns;
            deadline = HeadlessEventLoop::Clock::now() + budget;
        }
    }
    return true;
}

}  // namespace korvex::lookup
