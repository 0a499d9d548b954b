#include "transport/curl_download.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <new>
#include <string>
#include <utility>

#include "engine/transfer.hpp"
#include "transport/curl_common.hpp"
#include "transport/curl_easy.hpp"
#include "transport/curl_multi.hpp"

namespace korvex {

using namespace transfer_failure;

namespace {

// What a download and the events it has posted share: a posted event runs
// its handler only while the download has not been cancelled. The pieces
// posted and not yet handed over are counted, so that the download can
// wait for the window thread once too many of them wait there. Plain
// counts: libcurl's callbacks and the posted events touch them on the
// window thread alone (WindowThread checks it).
struct Shared {
    explicit Shared(DownloadEvents e) : events(std::move(e)) {}
    DownloadEvents events;
    bool cancelled = false;
    std::size_t waitingBytes = 0;
    bool paused = false;           // until the waiting pieces are handed over
    std::function<void()> resume;  // sets the paused download going again
};

}  // namespace

// One download: its own easy and multi handle, served on the window thread
// through the event loop. Its pieces and its end are posted.
class CurlDownload::Job final : public Download::Running {
public:
    Job(const CurlLibrary& c, EventLoop& loop, const curl::WindowThread& thread, const DownloadOptions& options,
        curl::Url url, DownloadEvents events)
        : loop_(loop),
          thread_(thread),
          shared_(std::make_shared<Shared>(std::move(events))),
          url_(std::move(url)),
          stallTimeoutMs_(std::max(1, options.stallTimeoutMs)),
          maxWaitingBytes_(options.maxWaitingBytes),
          multi_(c, loop, thread_, [this](CURL*, CURLcode code) { finish(code); }),
          easy_(c, thread_, options.connectTimeoutMs, &Job::onBody, this),
          // No byte of the answer for stallTimeoutMs: the download has stalled.
          stall_(loop.createSingleShotTimer([this] { stalled(); })) {
        if (!easy_) throw std::bad_alloc();
        easy_.set(CURLOPT_CURLU, url_.get());
        easy_.set(CURLOPT_HTTPGET, 1L);
        if (shared_->events.mayFollow) {
            easy_.checkRedirects([shared = shared_](const std::string& url) { return shared->events.mayFollow(url); });
        }
        shared_->resume = [this] { resume(); };
        stall_->start(stallTimeoutMs_);
        // A name under .invalid never resolves: the download fails as libcurl
        // fails a host it cannot resolve, without asking any resolver.
        if (const auto host = curl::InvalidHost(c, url_.get())) {
            easy_.setFailureText(curl::NotResolvedText(*host));
            finish(CURLE_COULDNT_RESOLVE_HOST);
            return;
        }
        onHandle_ = true;
        if (!multi_.add(easy_.get())) finish(CURLE_FAILED_INIT);
    }

    ~Job() override {
        shared_->cancelled = true;
        stall_->stop();
        if (onHandle_) multi_.remove(easy_.get());  // closes the connection of a download cut off
    }

    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

private:
    // Every waiting piece has been handed over (the last is being written):
    // the transfer goes on, libcurl handing over again first the piece it
    // was paused at, and the stall limit runs again.
    void resume() {
        shared_->paused = false;
        if (!onHandle_) return;
        stall_->start(stallTimeoutMs_);
        const CURLcode code = easy_.pause(CURLPAUSE_CONT);
        if (code != CURLE_OK) {  // a piece handed over again was not taken: the download cannot be whole
            multi_.remove(easy_.get());
            finish(code);
        }
    }

    void stalled() {
        if (!onHandle_) return;
        multi_.remove(easy_.get());
        finish(CURLE_OPERATION_TIMEDOUT);
    }

    // The download is over: its end is posted.
    void finish(CURLcode code) {
        onHandle_ = false;
        stall_->stop();
        int failure = kOther;
        try {
            failure = outcome(code);
            const Text info = failure == download_failure::kHttpStatus
                                  ? "De server antwoordde met status " + std::to_string(badStatus_)
                                  : Text(failure == 0 ? "" : curl::FailureText(failure));
            loop_.post([shared = shared_, failure, info] {
                if (!shared->cancelled) shared->events.finished(failure, info);
            });
        } catch (...) {
            // Nowhere to report it.
        }
    }

    // The failure number of a transfer that ended with code; 0 for a whole
    // 2xx answer.
    int outcome(CURLcode code) {
        if (code == CURLE_OK && !statusChecked_) acceptStatus();  // an answer without a body
        if (badStatus_ != 0) return download_failure::kHttpStatus;
        if (code == CURLE_OK) return 0;
        return easy_.failureOf(code).number;
    }

    // Looks at the status of the answer whose body arrives (redirects that
    // are followed deliver none): true for 2xx, when the body is wanted.
    bool acceptStatus() {
        statusChecked_ = true;
        long status = 0;
        easy_.info(CURLINFO_RESPONSE_CODE, &status);
        if (status / 100 != 2) {
            badStatus_ = status;
            return false;
        }
        curl_off_t length = -1;
        easy_.info(CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        expectedSize_ = length;
        return true;
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self) {
        auto* job = static_cast<Job*>(self);
        job->thread_.check("libcurl's body callback");
        const std::size_t length = size * count;
        if (!job->statusChecked_ && !job->acceptStatus()) return 0;  // fails with a write error
        Shared& shared = *job->shared_;
        // The window thread has not written enough of what waits for it: the
        // transfer waits instead, and is handed this piece again when it goes
        // on. It has not stalled meanwhile.
        if (shared.waitingBytes > 0 && shared.waitingBytes + length > job->maxWaitingBytes_) {
            shared.paused = true;
            job->stall_->stop();
            return CURL_WRITEFUNC_PAUSE;
        }
        job->stall_->start(job->stallTimeoutMs_);
        try {
            job->loop_.post([thread = job->thread_, shared = job->shared_, piece = Text(data, length),
                             expected = static_cast<std::int64_t>(job->expectedSize_)] {
                thread.check("a piece of a download");
                shared->waitingBytes -= piece.size();
                if (shared->cancelled) return;
                if (shared->paused && shared->waitingBytes == 0) shared->resume();
                shared->events.received(piece, expected);
            });
        } catch (...) {
            return 0;
        }
        shared.waitingBytes += length;
        return length;
    }

    EventLoop& loop_;
    const curl::WindowThread thread_;  // the download's own: it may outlive what started it
    const std::shared_ptr<Shared> shared_;
    const curl::Url url_;
    const int stallTimeoutMs_;
    const std::size_t maxWaitingBytes_;
    curl::Multi multi_;
    curl::Easy easy_;  // cleaned up before the multi handle goes
    const std::unique_ptr<EventLoop::SingleShotTimer> stall_;
    bool onHandle_ = false;  // easy_ is on multi_

    bool statusChecked_ = false;
    long badStatus_ = 0;
    curl_off_t expectedSize_ = -1;
};

CurlDownload::CurlDownload(EventLoop& events, DownloadOptions options) : events_(events), options_(options) {}

std::unique_ptr<Download::Running> CurlDownload::get(const Text& url, DownloadEvents events) {
    const CurlLibrary& c = curl::Library(options_.library);
    curl::Url parsed = curl::ParseWebAddress(c, url, curl::Schemes::HttpOrHttps);
    if (parsed == nullptr) curl::Fail(kBadAddress);
    return std::make_unique<Job>(c, events_, thread_, options_, std::move(parsed), std::move(events));
}

}  // namespace korvex
