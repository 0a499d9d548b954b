#include "apps/korvex-lookup/pacing.hpp"

namespace korvex::lookup {

PacedLookup::PacedLookup(Lookup& lookup, std::chrono::milliseconds pause, bool paste)
    : lookup_(lookup), pause_(pause), paste_(paste) {}

LookupResult PacedLookup::search(const std::string& callSign) {
    if (askedAt_) {
        // The event loop goes on meanwhile: what it watches besides the
        // searches (a follower's socket) is served.
        lookup_.idle(*askedAt_ + pause_);
        askedAt_.reset();
    }
    const long started = lookup_.searchesStarted();
    LookupResult result = lookup_.search(callSign, paste_);
    if (lookup_.searchesStarted() != started) askedAt_ = Clock::now();
    return result;
}

}  // namespace korvex::lookup
