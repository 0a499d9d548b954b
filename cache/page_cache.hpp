// The page cache as the transfer instances of one form share it: the store,
// which answers may be kept in it, and how the search running now uses it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cache/page_store.hpp"
#include "engine/event_loop.hpp"
#include "engine/sites.hpp"
#include "engine/text.hpp"

namespace korvex::cache {

// How a search uses the cache.
enum class CacheUse {
    Off,      // it asks the sources and keeps nothing
    Refresh,  // it asks the sources and keeps their answers
    Read,     // it takes what is kept, and asks the sources for the rest (and keeps it)
};

// The addresses of the five sources of the search (licence registry,
// amateur database, alias directory, callbook, phone directory) at the
// hosts of sites: their answers, and only theirs, are kept.
std::vector<std::string> SearchSourceAddresses(const Sites& sites);

// The request that the search of callSign (as the search box holds it)
// begins with: the licence registry's page, as IVW asks it.
PageKey FirstRequestOf(const Sites& sites, const Text& callSign);

// The store for sites: nullptr when its [CACHE] HOURS is 0; in memory when
// there is no file; otherwise the file, opened at its first use.
std::unique_ptr<PageStore> MakePageStore(const Sites& sites, const std::optional<std::filesystem::path>& file,
                                         PageStore::Tell tell);

class PageCache {
public:
    // store is nullptr when nothing is kept; it outlives the cache.
    // sourceAddresses: the addresses whose answers may be kept, each
    // followed in a request by "?" or by nothing. The answers kept are
    // written together, kFlushDelayMs after the first of them (on a timer
    // of events), and when the cache goes; without events, each at once.
    PageCache(PageStore* store, std::vector<std::string> sourceAddresses, EventLoop* events = nullptr);
    ~PageCache();
    PageCache(const PageCache&) = delete;
    PageCache& operator=(const PageCache&) = delete;

    // The use of the searches from now on.
    void setUse(CacheUse use) { use_ = use; }
    CacheUse use() const { return use_; }

    // The body kept for the request, when the search reads the cache and
    // the request asks one of the sources.
    std::optional<Text> answerFor(const PageKey& key);
    // A whole answer of the source: kept when it has status 200, comes from
    // one of the sources and the search keeps what it is given.
    void answered(const PageKey& key, int status, const Text& body);
    // Whether an answer to the request would be kept.
    bool keeps(const PageKey& key) const;

    // Called before any request goes to its source, answerable or not.
    void asking();
    // How many requests went to their sources.
    long asked() const { return asked_; }
    // Called by asking() before the request goes out: the lookup tool
    // paces the sources there.
    std::function<void()> beforeAsking;

    PageStore* store() const { return store_; }

    static constexpr int kFlushDelayMs = 500;

private:
    bool fromASource(const std::string& url) const;

    PageStore* store_;
    std::vector<std::string> sourceAddresses_;
    EventLoop* events_;
    std::unique_ptr<EventLoop::SingleShotTimer> flushTimer_;  // made at the first answer kept
    bool flushDue_ = false;
    CacheUse use_ = CacheUse::Refresh;
    long asked_ = 0;
};

}  // namespace korvex::cache
