#include "apps/korvex-lookup/pacing.hpp"

namespace korvex::lookup {

PacedLookup::PacedLookup(Lookup& lookup, std::chrono::milliseconds pause, bool paste)
    : lookup_(lookup), pause_(pause), paste_(paste) {}

LookupResult PacedLookup::Search(const std::string& callSign) {
    if (askedAt_) {
        // The event loop goes on meanwhile: what it watches besides the
        // searches (a follower's socket) is served.
        lookup_.Idle(*askedAt_ + pause_);
        askedAt_.reset();
    }
    const long started = lookup_.SearchesStarted();
    LookupResult result = lookup_.Search(callSign, paste_);
    if (lookup_.SearchesStarted() != started) askedAt_ = Clock::now();
    return result;
}

}  // namespace korvex::lookup
