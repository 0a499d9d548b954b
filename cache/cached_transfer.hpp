// A transfer instance over another, with the page cache between them: a
// request whose answer is kept is answered from the cache, any other goes to
// the instance below, and what that one answers whole with status 200 is
// kept (as PageCache decides).
//
// The procedures see what they would see of the instance below: OpenURL
// returns the same body; an Execute answered from the cache returns at once
// and reports StateChanged(12) later, through the event loop and never
// inside the call, once, after which GetChunk hands out the body in order
// and "" at its end. An answer of the source is passed on as it comes: its
// StateChanged, its chunks, its ResponseCode and ResponseInfo.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "cache/page_cache.hpp"
#include "engine/event_loop.hpp"
#include "engine/transfer.hpp"

namespace korvex::cache {

class CachedTransfer : public Transfer {
public:
    // source answers what the cache does not; its StateChanged is taken over.
    // status gives the HTTP status of the answer that source returned or
    // reported last. source, cache and events outlive the instance.
    CachedTransfer(Transfer& source, std::function<int()> status, PageCache& cache, EventLoop& events);
    ~CachedTransfer() override;
    CachedTransfer(const CachedTransfer&) = delete;
    CachedTransfer& operator=(const CachedTransfer&) = delete;

    Text OpenURL(const Text& url) override;
    // Raises kBusy while the outcome of the previous Execute has not been
    // reported yet, as the source does.
    void Execute(const Text& url, const Text& operation, const Text& data, const Text& requestHeaders) override;
    Text GetChunk(Number size, DataType type) override;
    Number ResponseCode() const override;
    Text ResponseInfo() const override;

private:
    void fromSource(int state);
    void answerFromCache(Text body);

    Transfer& source_;
    std::function<int()> status_;
    PageCache& cache_;

    bool executing_ = false;          // an Execute whose outcome is not reported yet
    std::optional<PageKey> pending_;  // of the Execute at the source, when its answer may be kept
    bool fromCache_ = false;          // the last outcome reported came from the cache

    // The body reported last: from the cache, or as read of the source's.
    Text body_;
    std::size_t read_ = 0;
    // The source's chunks are copied into body_, to be kept under
    // copiedKey_ once the last one has been read.
    bool copying_ = false;
    PageKey copiedKey_;
    int copiedStatus_ = 0;

    // The answers of the cache still queued: dropped when the instance goes.
    PostedTasks posts_;
};

}  // namespace korvex::cache
