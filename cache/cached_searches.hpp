// Which searches of a form read the page cache. A search started by hand
// (a call sign typed or pasted into the search box) asks the sources, as it
// always did, and refreshes the cache with what they answer; a search
// entered on the user's behalf through typeReading (a DX call that
// following picked up, a contact to be filled) takes what the cache keeps.
// The new search that a replacing call sign of the callbook starts goes on
// as the one it comes from.
#pragma once

#include <memory>

#include "cache/page_cache.hpp"
#include "engine/form.hpp"

namespace korvex::cache {

class CachedSearches {
public:
    // form and cache outlive it.
    CachedSearches(Form& form, PageCache& cache);
    ~CachedSearches();
    CachedSearches(const CachedSearches&) = delete;
    CachedSearches& operator=(const CachedSearches&) = delete;

    // Types callSign into the search box as TypeCallSign does, for a search
    // that reads the cache.
    void typeReading(const Text& callSign);

private:
    void searchStarted();

    Form& form_;
    PageCache& cache_;
    bool entering_ = false;
    Subscription searchStarts_;
};

}  // namespace korvex::cache
