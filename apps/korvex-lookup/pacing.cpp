#include "apps/korvex-lookup/pacing.hpp"

namespace korvex::lookup {

PacedLookup::PacedLookup(Lookup& lookup, std::chrono::milliseconds pause, bool paste)
    : lookup_(lookup), pause_(pause), paste_(paste) {}

bool PacedLookup::owesPauseBefore(const std::string& callSign) {
    return askedAt_ && Clock::now() < *askedAt_ + pause_ && !lookup_.beginsFromCache(callSign, paste_);
}

LookupResult PacedLookup::search(const std::string& callSign) {
    if (askedAt_ && !lookup_.beginsFromCache(callSign, paste_)) {
        // The event loop goes on meanwhile: what it watches besides the
        // searches (a follower's socket) is served.
        lookup_.idle(*askedAt_ + pause_);
        askedAt_.reset();
    }
    // A search that the cache was to answer, but that asks a source after
    // all, waits there.
    lookup_.holdSourcesUntil(askedAt_ ? std::optional(*askedAt_ + pause_) : std::nullopt);
    const long asked = lookup_.sourceRequests();
    LookupResult result = lookup_.search(callSign, paste_);
    lookup_.holdSourcesUntil(std::nullopt);
    if (lookup_.sourceRequests() != asked) askedAt_ = Clock::now();
    return result;
}

}  // namespace korvex::lookup
