#include "curl_download.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "curl_common.hpp"
#include "transfer.hpp"

namespace korvex {

using namespace transfer_failure;

namespace {

// What a download's thread and the window thread share. Every posted event
// holds it, so the handlers live as long as an event may still call them.
struct Shared {
    explicit Shared(DownloadEvents e) : events(std::move(e)) {}
    DownloadEvents events;
    std::atomic<bool> cancelled = false;
};

}  // namespace

// One download: its own easy and multi handle and the thread that drives
// them. The handles are configured before the thread starts and used on
// that thread only from then on.
class CurlDownload::Job final : public Download::Running {
public:
    Job(EventLoop& loop, const DownloadOptions& options, const Text& url, DownloadEvents events)
        : loop_(loop),
          shared_(std::make_shared<Shared>(std::move(events))),
          stallTimeout_(std::chrono::milliseconds(std::max(1, options.stallTimeoutMs))) {
        curl::GlobalInit();
        multi_ = curl_multi_init();
        easy_ = curl_easy_init();
        if (multi_ == nullptr || easy_ == nullptr) {
            cleanup();
            throw std::bad_alloc();
        }
        configure(url, options);
        thread_ = std::thread([this] { run(); });
    }

    ~Job() override {
        shared_->cancelled = true;
        curl_multi_wakeup(multi_);  // ends a wait inside the transfer at once
        thread_.join();
        cleanup();
    }

    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

private:
    void configure(const Text& url, const DownloadOptions& options) {
        curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
        curl::SetWebOptions(easy_);
        curl_easy_setopt(easy_, CURLOPT_USERAGENT, curl::DefaultUserAgent().c_str());
        curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeoutMs));
        curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorBuffer_);
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Job::onBody);
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy_, CURLOPT_PREREQFUNCTION, &curl::MarkRequestSent);
        curl_easy_setopt(easy_, CURLOPT_PREREQDATA, &requestSent_);
    }

    void cleanup() {
        if (multi_ != nullptr) curl_multi_cleanup(multi_);
        if (easy_ != nullptr) curl_easy_cleanup(easy_);
        multi_ = nullptr;
        easy_ = nullptr;
    }

    void run() {
        int failure = kOther;
        try {
            failure = outcome(transfer());
        } catch (...) {
            // Reported as kOther.
        }
        if (shared_->cancelled) return;
        const Text info = failure == download_failure::kHttpStatus
                              ? "De server antwoordde met status " + std::to_string(badStatus_)
                              : Text(failure == 0 ? "" : curl::FailureText(failure));
        loop_.post([shared = shared_, failure, info] {
            if (!shared->cancelled) shared->events.finished(failure, info);
        });
    }

    // Runs the transfer to its end, or until the download is cancelled or
    // stalls.
    CURLcode transfer() {
        lastByte_ = Clock::now();
        const auto stallMs = std::chrono::duration_cast<std::chrono::milliseconds>(stallTimeout_).count();
        const int pollMs = static_cast<int>(std::clamp<decltype(stallMs)>(stallMs / 4, 1, 250));
        return curl::Perform(multi_, easy_, pollMs, [this]() -> std::optional<CURLcode> {
            if (shared_->cancelled) return CURLE_ABORTED_BY_CALLBACK;
            if (Clock::now() - lastByte_ > stallTimeout_) return CURLE_OPERATION_TIMEDOUT;
            return std::nullopt;
        });
    }

    // The failure number of a transfer that ended with code; 0 for a whole
    // 2xx answer.
    int outcome(CURLcode code) {
        if (code == CURLE_OK && !statusChecked_) acceptStatus();  // an answer without a body
        if (badStatus_ != 0) return download_failure::kHttpStatus;
        if (code == CURLE_OK) return 0;
        long httpStatus = 0;
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &httpStatus);
        const std::string_view detail =
            errorBuffer_[0] != '\0' ? std::string_view(errorBuffer_) : curl_easy_strerror(code);
        return curl::FailureNumber(code, requestSent_, httpStatus, detail);
    }

    // Looks at the status of the answer whose body arrives (redirects that
    // are followed deliver none): true for 2xx, when the body is wanted.
    bool acceptStatus() {
        statusChecked_ = true;
        long status = 0;
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
        if (status / 100 != 2) {
            badStatus_ = status;
            return false;
        }
        curl_off_t length = -1;
        curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        expectedSize_ = length;
        return true;
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self) {
        auto* job = static_cast<Job*>(self);
        if (job->shared_->cancelled) return 0;
        job->lastByte_ = Clock::now();
        if (!job->statusChecked_ && !job->acceptStatus()) return 0;  // fails with a write error
        try {
            job->loop_.post([shared = job->shared_, piece = Text(data, size * count),
                             expected = static_cast<std::int64_t>(job->expectedSize_)] {
                if (!shared->cancelled) shared->events.received(piece, expected);
            });
        } catch (...) {
            return 0;
        }
        return size * count;
    }

    using Clock = std::chrono::steady_clock;

    EventLoop& loop_;
    const std::shared_ptr<Shared> shared_;
    const Clock::duration stallTimeout_;
    CURLM* multi_ = nullptr;
    CURL* easy_ = nullptr;

    // State of the transfer (its thread only, once it runs).
    bool requestSent_ = false;
    Clock::time_point lastByte_;  // or the start
    bool statusChecked_ = false;
    long badStatus_ = 0;
    curl_off_t expectedSize_ = -1;
    char errorBuffer_[CURL_ERROR_SIZE] = {};

    std::thread thread_;  // started last, once everything above is ready
};

CurlDownload::CurlDownload(EventLoop& events, DownloadOptions options) : events_(events), options_(options) {}

std::unique_ptr<Download::Running> CurlDownload::Get(const Text& url, DownloadEvents events) {
    if (!curl::IsWebAddress(url, curl::Schemes::HttpOrHttps)) curl::Fail(kBadAddress);
    return std::make_unique<Job>(events_, options_, url, std::move(events));
}

}  // namespace korvex
