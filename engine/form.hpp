// The one object a search lives in: the display record, the form-level texts
// of a search, and the ports the search talks through.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/dialogs.hpp"
#include "engine/event_loop.hpp"
#include "engine/search_budget.hpp"
#include "engine/shell.hpp"
#include "engine/sites.hpp"
#include "engine/text.hpp"
#include "engine/transfer.hpp"
#include "engine/weergave.hpp"

namespace korvex {

struct Ports {
    Transfer& Inet1;  // its StateChanged is handled
    Transfer& Inet;   // its events are not
    EventLoop& events;
    Dialogs& dialogs;
    Shell& shell;
};

// Bounds on the redirects a search can follow, so that no answer of a source
// can make the chain run without end:
// - a changed call sign reported by the amateur database is followed only
//   when it was not searched yet in this search, and at most
//   kMaxFollowedChanges times in one search;
// - a replacing call sign given by the association starts a new search only
//   when it was not searched since the user last started a search by hand,
//   and at most kMaxNewcallRestarts times since then.
// The counts are kept before anything is stored, so that they bound the
// redirects also when memory runs out.
class RedirectBounds {
public:
    static constexpr int kMaxFollowedChanges = 10;
    static constexpr int kMaxNewcallRestarts = 10;

    // A search starts: by hand (typed or pasted), or by a replacing call
    // sign of the association.
    void searchStarted(const Text& callSign, bool byHand);
    bool mayFollowChange(const Text& newCallSign) const;
    void changeFollowed(const Text& newCallSign);
    bool mayRestartWith(const Text& callSign) const;

private:
    std::vector<Text> thisSearch_;
    std::vector<Text> sinceStartByHand_;
    int followedChanges_ = 0;
    int newcallRestarts_ = 0;
};

// Whether text is made of letters, digits and blanks only, as a call sign
// is: a changed call sign that is not is no call sign to follow.
bool IsCallSignText(const Text& text);

class Form {
    // How deep the code running is inside the search chain's own procedures
    // (0: outside them, or inside an event pump they run). Declared before
    // the ports below, which are views that read it.
    int chainDepth_ = 0;
    SearchBudget budget_;
    ChainEventLoop events_;
    BudgetedTransfer inet1_;
    BudgetedTransfer inet_;

public:
    Form(const Ports& ports, Sites sites);
    ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    Weergave weergave;

    // Form-level texts of a search; "" until first assigned.
    Text HuidigeRoepnaam;  // the call sign being searched
    Text ZoekURL;          // the request being made
    Text Pagina;           // the page text being cut
    Text EindeDatum;       // the licence end date as cut
    Text UpdateURL;        // the download address of the last update description read

    // The ports as the procedures use them: a fetch that the chain would
    // start once its budget is spent fails at once.
    Transfer& Inet1;
    Transfer& Inet;
    EventLoop& events;
    Dialogs& dialogs;
    Shell& shell;
    const Sites sites;

    // A search runs from STARTZOEKEN's acceptance of a call sign until
    // EINDEZOEKEN: exactly while the search box is disabled.
    bool searching() const { return !weergave.txtZoekRoepnaamEnabled; }

    RedirectBounds redirects;

    // The budget of the search typed (or followed) last, shared by the
    // searches its redirects lead to (see SearchBudget).
    SearchBudget& budget = budget_;

    // Marks the code that runs while it lives as the search chain's own:
    // its fetches are bounded by the budget. Nests.
    [[nodiscard]] ScopedDepth chainRuns() { return ScopedDepth(chainDepth_, chainDepth_ + 1); }

    // How often STARTZOEKEN ran, whether it started a search or refused the
    // call sign: a front end that types on the user's behalf presses Enter
    // only when entering the call sign did not already start one.
    long startzoekenRuns = 0;

    // Puts the call sign of a "newcall=" answer into the search box. Its
    // change handling then starts the new search, unless the redirect bounds
    // refuse the restart.
    void fillSearchBoxWithNewCall(const Text& text);
    bool fillingWithNewCall() const { return fillingWithNewCall_; }
    bool autoStartSuppressed() const { return autoStartSuppressed_; }

    // Told once, when the first search would ask a placeholder host (a
    // source left at its built-in default, see PlaceholderSources): the
    // front end says what is missing and where it belongs. The search then
    // goes on as ever. Unset, nothing is told.
    std::function<void()> tellPlaceholderHosts;
    bool placeholderHostsTold = false;

    // Whether IVW wrote "Roepnaam komt niet voor bij EZ/AT." into the caption
    // of Frame1 during the running search (as opposed to a caption left over
    // from an earlier one).
    bool notRegisteredThisSearch = false;

private:
    bool fillingWithNewCall_ = false;
    bool autoStartSuppressed_ = false;
    std::unique_ptr<EventLoop::Timer> timer1_;
    std::unique_ptr<EventLoop::Timer> timer2_;
    // The record's timer switches, which start and stop them.
    Subscription timer1Enabled_;
    Subscription timer2Enabled_;
};

}  // namespace korvex
