/*
 * Builds two libcurl transfers and wraps each in a caching one, both wrappers sharing a single
 * page cache.
 */
#include "cache/cached_curl_transfers.hpp"

#include <utility>

namespace korvex::cache {

// Members are destroyed in reverse order of declaration, so cache_ goes before the store whose raw
// pointer it is given.
CachedCurlTransfers::CachedCurlTransfers(EventLoop& events, const TransferOptions& options, const Sites& sites,
                                         std::unique_ptr<PageStore> store)
    : inet1Source_(events, options),
      inetSource_(events, options),
      store_(std::move(store)),
      cache_(store_.get(), SearchSourceAddresses(sites), &events),
      inet1_(
          inet1Source_, [this] { return inet1Source_.httpStatus(); }, cache_, events),
      inet_(
          inetSource_, [this] { return inetSource_.httpStatus(); }, cache_, events) {}

}  // namespace korvex::cache
