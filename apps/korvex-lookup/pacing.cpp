#include "apps/korvex-lookup/pacing.hpp"

#include "codec/windows1252.hpp"

namespace korvex::lookup {

PacedLookup::PacedLookup(Lookup& lookup, std::chrono::milliseconds pause, bool paste)
    : lookup_(lookup), pause_(pause), paste_(paste) {}

std::optional<std::string> PacedLookup::cutByTheBox(const std::string& callSign) const {
    if (!lookup_.longerThanTheBox(callSign)) return std::nullopt;
    return Windows1252ToUtf8(lookup_.entered(callSign, paste_));
}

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
