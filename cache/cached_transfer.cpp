/*
 * Answers requests from the page cache where it can; otherwise it asks the wrapped source and
 * offers the answer to the cache. OpenURL does this within one call. Execute posts a kept answer
 * to the event loop, while a source's answer is announced through fromSource and copied as the
 * caller reads it with GetChunk. fromCache_ decides which of the two the reading methods use.
 */
#include "cache/cached_transfer.hpp"

#include <new>
#include <utility>

namespace korvex::cache {

CachedTransfer::CachedTransfer(Transfer& source, std::function<int()> status, PageCache& cache, EventLoop& events)
    : source_(source), status_(std::move(status)), cache_(cache), posts_(events) {
    source_.StateChanged = [this](int state) { fromSource(state); };
}

// The source's callback captures this, so it must not outlast this object.
CachedTransfer::~CachedTransfer() { source_.StateChanged = nullptr; }

Text CachedTransfer::OpenURL(const Text& url) {
    const PageKey key{"GET", url, ""};
    if (std::optional<Text> kept = cache_.answerFor(key)) return std::move(*kept);
    cache_.asking();
    Text body = source_.OpenURL(url);
    cache_.answered(key, status_(), body);
    return body;
}

void CachedTransfer::Execute(const Text& url, const Text& operation, const Text& data, const Text& requestHeaders) {
    const Text method = Upper(operation);
    const bool post = method == "POST";
    // Any other operation is the source's to refuse.
    if (post || method == "GET") {
        if (executing_) throw StepFailure(transfer_failure::kBusy, "Het vorige verzoek is nog niet afgehandeld");
        // Form data distinguishes POSTs to one address; request headers take no part in the key.
        const PageKey key{method, url, post ? data : Text()};
        if (std::optional<Text> kept = cache_.answerFor(key)) {
            try {
                posts_.post([this, body = std::move(*kept)]() mutable { answerFromCache(std::move(body)); });
                // Set only once the post has succeeded, so that after a bad_alloc the source is
                // asked with the flag still clear.
                executing_ = true;
                return;
            } catch (const std::bad_alloc&) {
                // Not to be answered from here: the source is asked.
            }
        }
        pending_ = cache_.keeps(key) ? std::optional<PageKey>(key) : std::nullopt;
    }
    cache_.asking();
    source_.Execute(url, operation, data, requestHeaders);
    executing_ = true;
}

void CachedTransfer::answerFromCache(Text body) {
    executing_ = false;
    fromCache_ = true;
    copying_ = false;
    body_ = std::move(body);
    read_ = 0;
    // A copy, so that the handler may replace StateChanged or start the next
    // request while it runs.
    if (const auto handler = StateChanged) handler(icResponseCompleted);
}

void CachedTransfer::fromSource(int state) {
    if (state == icResponseCompleted || state == icError) {
        executing_ = false;
        fromCache_ = false;
        body_ = Text();
        read_ = 0;
        copying_ = false;
        if (state == icResponseCompleted && pending_) {
            copiedStatus_ = status_();
            // Only a 200 answer is copied for the cache.
            copying_ = copiedStatus_ == 200;
            copiedKey_ = std::move(*pending_);
        }
        pending_.reset();
    }
    if (const auto handler = StateChanged) handler(state);
}

Text CachedTransfer::GetChunk(Number size, DataType type) {
    if (fromCache_) return NextChunk(body_, read_, size, type);
    Text chunk;
    try {
        chunk = source_.GetChunk(size, type);
        if (copying_) body_ += chunk;
    } catch (...) {
        // What was read is not the whole answer.
        copying_ = false;
        body_ = Text();
        // A chunk in hand means that only the copying failed, so the caller still gets it.
        if (chunk.empty()) throw;
        return chunk;
    }
    // A read of size 0 proves no end. Chunks of 1024, 1024 and 452 followed by an empty one store
    // 2500 on the fourth call; a caller that stops earlier stores nothing.
    if (copying_ && chunk.empty() && size > 0) {  // the whole answer has been read
        copying_ = false;
        cache_.answered(copiedKey_, copiedStatus_, body_);
        body_ = Text();
    }
    return chunk;
}

Number CachedTransfer::ResponseCode() const { return fromCache_ ? Number(0) : source_.ResponseCode(); }

Text CachedTransfer::ResponseInfo() const { return fromCache_ ? Text() : source_.ResponseInfo(); }

}  // namespace korvex::cache
