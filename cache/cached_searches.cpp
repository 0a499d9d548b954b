#include "cache/cached_searches.hpp"

#include "engine/chain.hpp"

namespace korvex::cache {

CachedSearches::CachedSearches(Form& form, PageCache& cache)
    : form_(form), cache_(cache), searchStarts_(form_.weergave.txtZoekRoepnaamEnabled.observe([this](bool enabled) {
          if (!enabled) searchStarted();
      })) {
    cache_.setUse(CacheUse::Refresh);
}

CachedSearches::~CachedSearches() = default;

void CachedSearches::typeReading(const Text& callSign) {
    entering_ = true;
    try {
        TypeCallSign(form_, callSign);
    } catch (...) {
        entering_ = false;
        throw;
    }
    entering_ = false;
}

// The search box is disabled as a search starts, before its first request.
void CachedSearches::searchStarted() {
    if (form_.fillingWithNewCall()) return;  // a redirect of the search before
    cache_.setUse(entering_ ? CacheUse::Read : CacheUse::Refresh);
}

}  // namespace korvex::cache
