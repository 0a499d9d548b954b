// Searches paced for the sources' sake: they are other people's public
// services, so the sources are not asked in quick succession.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "apps/korvex-lookup/lookup.hpp"

namespace korvex::lookup {

class PacedLookup {
public:
    PacedLookup(Lookup& lookup, std::chrono::milliseconds pause, bool paste);

    // Searches the call sign as Lookup::Search does, at least the pause
    // after the end of the last search that asked the sources. Time spent
    // elsewhere in between (such as waiting for the next line of standard
    // input) counts towards the pause. A refused call sign asks nothing, so
    // no pause is owed after it.
    LookupResult Search(const std::string& callSign);

    using Clock = std::chrono::steady_clock;

    // From when on the next search starts without a pause.
    Clock::time_point ReadyAt() const { return askedAt_ ? *askedAt_ + pause_ : Clock::time_point::min(); }

private:
    Lookup& lookup_;
    std::chrono::milliseconds pause_;
    bool paste_;
    std::optional<Clock::time_point> askedAt_;  // end of the last search that asked, until paused for
};

}  // namespace korvex::lookup
