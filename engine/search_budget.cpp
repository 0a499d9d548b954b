/*
 * Keeps a search's count and deadline on a clock that stands still while boxes are open. Fetches
 * made while the chain runs are checked against that deadline first, and pumping the event loop
 * sets the chain depth to 0 for as long as it lasts.
 */
#include "engine/search_budget.hpp"

#include <utility>

namespace korvex {

void SearchBudget::searchStarted(bool byHand) {
    if (byHand) {
        searches_ = 0;
        deadline_ = counted() + length(timeoutSeconds_);
    }
    ++searches_;
}

void SearchBudget::boxOpened() {
    if (boxes_++ == 0) boxOpenedAt_ = now();
}

void SearchBudget::boxClosed() {
    // A close without an open is ignored, so the count cannot fall below zero.
    if (boxes_ == 0) return;
    if (--boxes_ == 0) boxesStood_ += now() - boxOpenedAt_;
}

SearchBudget::Clock::time_point SearchBudget::counted() const {
    // Subtracting the earlier standing time keeps this clock continuous: opened at 100 s with 20 s
    // stood before, it stays at 80 s until the last box closes.
    return (boxes_ > 0 ? boxOpenedAt_ : now()) - boxesStood_;
}

BudgetedTransfer::BudgetedTransfer(Transfer& transfer, const SearchBudget& budget, std::function<bool()> chainRuns)
    : transfer_(transfer), budget_(budget), chainRuns_(std::move(chainRuns)) {}

Text BudgetedTransfer::OpenURL(const Text& url) {
    refuseWhenSpent();
    return transfer_.OpenURL(url);
}

void BudgetedTransfer::Execute(const Text& url, const Text& operation, const Text& data, const Text& requestHeaders) {
    refuseWhenSpent();
    transfer_.Execute(url, operation, data, requestHeaders);
}

void BudgetedTransfer::refuseWhenSpent() const {
    if (chainRuns_() && budget_.spent()) {
        throw StepFailure(transfer_failure::kBudgetSpent, "Zoektijd verstreken");
    }
}

ChainEventLoop::ChainEventLoop(EventLoop& loop, int& chainDepth) : loop_(loop), chainDepth_(chainDepth) {}

void ChainEventLoop::pump() {
    const ScopedDepth outsideTheChain(chainDepth_, 0);
    loop_.pump();
}

}  // namespace korvex
