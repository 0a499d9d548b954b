#include "cache/page_cache.hpp"

#include <algorithm>
#include <new>
#include <utility>

#include "engine/percent_encoding.hpp"

namespace korvex::cache {

std::vector<std::string> SearchSourceAddresses(const Sites& sites) {
    return {
        "http://" + sites.ezat + "/callbook/cgi-bin/callboek.cgi",
        "http://" + sites.kadolt + "/cgi-bin//fse/free-search.cgi",
        "http://" + sites.satalias + "/cgi-bin/testalias",
        "http://" + sites.veron + "/cgi-bin/clbk.cgi",
        "http://" + sites.telefoongids + "/wit/scripts/dtgi.dll/white",
    };
}

PageKey FirstRequestOf(const Sites& sites, const Text& callSign) {
    return {"GET",
            "http://" + sites.ezat +
                "/callbook/cgi-bin/callboek.cgi?action=submit&taal=NL&roepnaam=" + PercentEncode(callSign),
            ""};
}

std::unique_ptr<PageStore> MakePageStore(const Sites& sites, const std::optional<std::filesystem::path>& file,
                                         PageStore::Tell tell) {
    if (sites.cacheHours == 0) return nullptr;
    const StoreLimits limits{std::chrono::hours(sites.cacheHours), static_cast<std::uint64_t>(sites.cacheMib) << 20};
    if (!file) return std::make_unique<PageStore>(limits);
    return std::make_unique<PageStore>(*file, limits, std::move(tell));
}

PageCache::PageCache(PageStore* store, std::vector<std::string> sourceAddresses, EventLoop* events)
    : store_(store), sourceAddresses_(std::move(sourceAddresses)), events_(events) {}

PageCache::~PageCache() {
    flushTimer_.reset();
    if (store_ != nullptr) store_->flush();
}

bool PageCache::fromASource(const std::string& url) const {
    return std::any_of(sourceAddresses_.begin(), sourceAddresses_.end(), [&](const std::string& address) {
        return url.starts_with(address) && (url.size() == address.size() || url[address.size()] == '?');
    });
}

bool PageCache::keeps(const PageKey& key) const {
    return store_ != nullptr && use_ != CacheUse::Off && fromASource(key.url);
}

std::optional<Text> PageCache::answerFor(const PageKey& key) {
    if (use_ != CacheUse::Read || !keeps(key)) return std::nullopt;
    try {
        std::optional<KeptAnswer> kept = store_->find(key);
        if (kept && kept->status == 200 && !kept->body.empty()) return std::move(kept->body);
    } catch (const std::bad_alloc&) {
        // Asked of the source instead.
    }
    return std::nullopt;
}

// An empty body is no page: the procedures take it for a source that did
// not answer, and so it is not kept.
void PageCache::answered(const PageKey& key, int status, const Text& body) {
    if (status != 200 || body.empty() || !keeps(key)) return;
    try {
        store_->keep(key, KeptAnswer{status, body});
        if (events_ == nullptr) {
            store_->flush();
            return;
        }
        if (flushTimer_ == nullptr) {
            flushTimer_ = events_->createSingleShotTimer([this] {
                flushDue_ = false;
                store_->flush();
            });
        }
        if (!flushDue_) {
            flushTimer_->start(kFlushDelayMs);
            flushDue_ = true;
        }
    } catch (const std::bad_alloc&) {
        // Not kept.
    }
}

void PageCache::asking() {
    ++asked_;
    if (beforeAsking) beforeAsking();
}

}  // namespace korvex::cache
