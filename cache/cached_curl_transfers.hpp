// The form's two transfer instances as both programs make them: libcurl,
// with the page cache between it and the procedures.
#pragma once

#include <memory>

#include "cache/cached_transfer.hpp"
#include "cache/page_cache.hpp"
#include "cache/page_store.hpp"
#include "engine/sites.hpp"
#include "transport/curl_transfer.hpp"

namespace korvex::cache {

class CachedCurlTransfers {
public:
    // store: nullptr for no cache (PageCache). events outlives them.
    CachedCurlTransfers(EventLoop& events, const TransferOptions& options, const Sites& sites,
                        std::unique_ptr<PageStore> store);
    CachedCurlTransfers(const CachedCurlTransfers&) = delete;
    CachedCurlTransfers& operator=(const CachedCurlTransfers&) = delete;

    // The form's Inet1 and Inet.
    Transfer& inet1() { return inet1_; }
    Transfer& inet() { return inet_; }

    // Cuts off what the two transfers fetch, and fails every request from
    // now on at once (CurlTransfer::stop).
    void stop() {
        inet1Source_.stop();
        inetSource_.stop();
    }

    PageCache& cache() { return cache_; }
    const PageCache& cache() const { return cache_; }

private:
    CurlTransfer inet1Source_;
    CurlTransfer inetSource_;
    std::unique_ptr<PageStore> store_;
    PageCache cache_;
    CachedTransfer inet1_;
    CachedTransfer inet_;
};

}  // namespace korvex::cache
