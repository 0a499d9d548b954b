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

    // Searches the call sign as Lookup::Search does, asking the sources at
    // least the pause after the end of the last search that asked them.
    // Time spent elsewhere in between (such as waiting for the next line of
    // standard input) counts towards the pause. A refused call sign asks
    // nothing, and neither does a search that the cache answers whole: no
    // pause is owed after it, and it waits for none.
    LookupResult search(const std::string& callSign);

    // The call sign (UTF-8) that the search box holds in the place of this
    // one, when the box cuts it to its six characters; nothing otherwise.
    std::optional<std::string> cutByTheBox(const std::string& callSign) const;

    using Clock = std::chrono::steady_clock;

    // Whether the search of callSign would start with a pause: the last
    // search asked the sources less than the pause ago, and this one would
    // not be answered from the cache.
    bool owesPauseBefore(const std::string& callSign);

private:
    Lookup& lookup_;
    std::chrono::milliseconds pause_;
    bool paste_;
    std::optional<Clock::time_point> askedAt_;  // end of the last search that asked, until paused for
};

}  // namespace korvex::lookup
