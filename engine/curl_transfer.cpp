#include "curl_transfer.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "curl_common.hpp"

namespace korvex {

using namespace transfer_failure;
using curl::Fail;
using curl::FailureText;

namespace {

// How long OpenURL waits between two calls of whileFetching.
constexpr auto kFetchTick = std::chrono::milliseconds(20);

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (Lower(text[i]) != Lower(prefix[i])) return false;
    }
    return true;
}

// Whether url is an absolute http address with a host: the only kind this
// component asks.
bool IsHttpAddress(const Text& url) { return curl::IsWebAddress(url, curl::Schemes::Http); }

// The header lines of a request header text: split at CR and LF, so that no
// line can carry a second header, with empty lines dropped.
std::vector<std::string> HeaderLines(const Text& requestHeaders) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= requestHeaders.size()) {
        const std::size_t end = std::min(requestHeaders.find_first_of("\r\n", start),
                                         requestHeaders.size());
        std::string line = requestHeaders.substr(start, end - start);
        line.erase(std::remove(line.begin(), line.end(), '\0'), line.end());
        if (line.find_first_not_of(" \t") != std::string::npos) lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

bool NamesUserAgent(const std::string& line) {
    if (!StartsWithNoCase(line, "user-agent")) return false;
    const std::size_t colon = line.find_first_not_of(" \t", 10);
    return colon != std::string::npos && line[colon] == ':';
}

}  // namespace

struct CurlTransfer::Outcome {
    int failure = 0;  // 0 for a whole answer, else a transfer_failure number
    Text body;
    Text info;
};

// The thread on which every transfer of one instance runs, with the one easy
// handle and the multi handle that keeps its connections. Jobs run in order;
// the curl handles are used on this thread only.
class CurlTransfer::Worker {
public:
    struct Job {
        Text url;
        bool post = false;
        Text data;
        std::vector<std::string> headers;
        // Called on the worker thread with the outcome; not called for a job
        // cut short by the destruction of the worker.
        std::function<void(Outcome)> done;
    };

    explicit Worker(TransferOptions options) : options_(options) {
        curl::GlobalInit();
        multi_ = curl_multi_init();
        easy_ = curl_easy_init();
        if (multi_ == nullptr || easy_ == nullptr) {
            cleanup();
            throw std::bad_alloc();
        }
        thread_ = std::thread([this] { run(); });
    }

    ~Worker() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        curl_multi_wakeup(multi_);  // ends a wait inside a transfer at once
        thread_.join();
        cleanup();
    }

    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void submit(Job job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_all();
    }

private:
    void cleanup() {
        if (multi_ != nullptr) curl_multi_cleanup(multi_);
        if (easy_ != nullptr) curl_easy_cleanup(easy_);
        multi_ = nullptr;
        easy_ = nullptr;
    }

    void run() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_.load() || !jobs_.empty(); });
                if (stopping_) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            Outcome outcome;
            try {
                outcome = perform(job);
            } catch (...) {
                outcome = Outcome{kOther, {}, FailureText(kOther)};
            }
            if (stopping_) return;
            try {
                job.done(std::move(outcome));
            } catch (...) {
                // Nowhere to report it; the worker goes on with the next job.
            }
        }
    }

    Outcome perform(const Job& job) {
        curl_easy_reset(easy_);
        received_.clear();
        requestSent_ = false;
        tooLarge_ = false;
        errorBuffer_[0] = '\0';

        curl_slist* headers = nullptr;
        bool ownUserAgent = false;
        bool listComplete = true;
        auto append = [&](const char* line) {
            curl_slist* longer = curl_slist_append(headers, line);
            if (longer == nullptr) listComplete = false;
            else headers = longer;
        };
        for (const std::string& line : job.headers) {
            append(line.c_str());
            ownUserAgent = ownUserAgent || NamesUserAgent(line);
        }
        if (job.post) append("Expect:");  // send the body at once, never wait for 100 Continue

        CURLcode code = CURLE_OUT_OF_MEMORY;
        if (listComplete) {
            configure(job, headers, ownUserAgent);
            code = transfer();
        }
        curl_slist_free_all(headers);
        if (tooLarge_) {  // cut off by onBody
            code = CURLE_FILESIZE_EXCEEDED;
            errorBuffer_[0] = '\0';
        }

        Outcome outcome;
        if (code == CURLE_OK) {
            outcome.body = std::move(received_);
            received_ = Text();
            return outcome;
        }
        long httpStatus = 0;
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &httpStatus);
        const std::string_view detail =
            errorBuffer_[0] != '\0' ? std::string_view(errorBuffer_) : curl_easy_strerror(code);
        outcome.failure = curl::FailureNumber(code, requestSent_, httpStatus, detail);
        outcome.info = std::string(FailureText(outcome.failure)) + ": " + std::string(detail);
        received_ = Text();  // lets the memory of a body cut off go
        return outcome;
    }

    void configure(const Job& job, curl_slist* headers, bool ownUserAgent) {
        curl_easy_setopt(easy_, CURLOPT_URL, job.url.c_str());
        // The address itself was checked to be http; a redirect may also
        // lead to https, and to nothing else.
        curl::SetWebOptions(easy_);
        curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connectTimeoutMs));
        curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.transferTimeoutMs));
        // A body announced longer than the cap is refused before it comes.
        curl_easy_setopt(easy_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxAnswerBytes));
        curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorBuffer_);
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Worker::onBody);
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy_, CURLOPT_PREREQFUNCTION, &curl::MarkRequestSent);
        curl_easy_setopt(easy_, CURLOPT_PREREQDATA, &requestSent_);
        if (!ownUserAgent) curl_easy_setopt(easy_, CURLOPT_USERAGENT, curl::DefaultUserAgent().c_str());
        if (headers != nullptr) curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers);
        if (job.post) {
            // The default content type of a posted body is
            // application/x-www-form-urlencoded.
            curl_easy_setopt(easy_, CURLOPT_POST, 1L);
            curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job.data.size()));
            curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, job.data.data());
        } else {
            curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
        }
    }

    // Runs the transfer of the easy handle to its end, or until the worker
    // is stopped.
    CURLcode transfer() {
        return curl::Perform(multi_, easy_, 1000, [this]() -> std::optional<CURLcode> {
            if (stopping_) return CURLE_ABORTED_BY_CALLBACK;
            return std::nullopt;
        });
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self) {
        auto* worker = static_cast<Worker*>(self);
        if (worker->stopping_) return 0;
        // A body without an announced length, chunked or sent past its
        // length, is cut off as soon as it grows beyond the cap.
        if (size * count > kMaxAnswerBytes - worker->received_.size()) {
            worker->tooLarge_ = true;
            return 0;
        }
        try {
            worker->received_.append(data, size * count);
        } catch (...) {
            return 0;  // fails the transfer with a write error
        }
        return size * count;
    }

    const TransferOptions options_;
    CURLM* multi_ = nullptr;
    CURL* easy_ = nullptr;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::atomic<bool> stopping_ = false;

    // State of the transfer in progress (worker thread only).
    Text received_;
    bool requestSent_ = false;
    bool tooLarge_ = false;  // the body grew beyond kMaxAnswerBytes
    char errorBuffer_[CURL_ERROR_SIZE] = {};

    std::thread thread_;  // started last, once everything above is ready
};

CurlTransfer::CurlTransfer(EventLoop& events, TransferOptions options)
    : events_(events),
      worker_(std::make_unique<Worker>(options)),
      alive_(std::make_shared<CurlTransfer*>(this)) {}

CurlTransfer::~CurlTransfer() {
    alive_.reset();   // completions still queued in the event loop find no instance
    worker_.reset();  // cancels the transfer in flight and joins the thread
}

Text CurlTransfer::OpenURL(const Text& url) {
    if (!IsHttpAddress(url)) Fail(kBadAddress);

    struct Wait {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        Outcome outcome;
    };
    auto wait = std::make_shared<Wait>();

    Worker::Job job;
    job.url = url;
    job.done = [wait](Outcome outcome) {
        {
            std::lock_guard lock(wait->mutex);
            wait->outcome = std::move(outcome);
            wait->done = true;
        }
        wait->finished.notify_all();
    };
    worker_->submit(std::move(job));

    for (;;) {
        {
            std::unique_lock lock(wait->mutex);
            if (wait->finished.wait_for(lock, kFetchTick, [&] { return wait->done; })) break;
        }
        events_.whileFetching();
    }

    Outcome& outcome = wait->outcome;
    if (outcome.failure != 0) throw StepFailure(outcome.failure, outcome.info);
    return std::move(outcome.body);
}

void CurlTransfer::Execute(const Text& url, const Text& operation, const Text& data,
                           const Text& requestHeaders) {
    const Text method = Upper(operation);
    if ((method != "GET" && method != "POST") || !IsHttpAddress(url)) Fail(kBadAddress);
    if (executing_) Fail(kBusy);

    Worker::Job job;
    job.url = url;
    job.post = method == "POST";
    if (job.post) job.data = data;
    job.headers = HeaderLines(requestHeaders);
    job.done = [&events = events_, alive = std::weak_ptr<CurlTransfer*>(alive_)](Outcome outcome) {
        events.post([alive, outcome = std::move(outcome)]() mutable {
            if (const auto self = alive.lock()) (*self)->deliver(std::move(outcome));
        });
    };
    worker_->submit(std::move(job));
    executing_ = true;
}

void CurlTransfer::deliver(Outcome outcome) {
    executing_ = false;
    read_ = 0;
    int state = icResponseCompleted;
    if (outcome.failure == 0) {
        body_ = std::move(outcome.body);
        responseCode_ = 0;
        responseInfo_.clear();
    } else {
        body_.clear();
        responseCode_ = outcome.failure;
        responseInfo_ = std::move(outcome.info);
        state = icError;
    }
    // A copy, so that the handler may replace StateChanged or start the next
    // request while it runs.
    if (const auto handler = StateChanged) handler(state);
}

Text CurlTransfer::GetChunk(Number size, DataType type) {
    if (type != icString || size < 0) throw StepFailure(kInvalidArgument, "GetChunk");
    const std::size_t count = std::min(static_cast<std::size_t>(size.value()), body_.size() - read_);
    Text chunk = body_.substr(read_, count);
    read_ += count;
    if (read_ == body_.size()) {  // read to its end: let the memory go
        body_ = Text();
        read_ = 0;
    }
    return chunk;
}

Number CurlTransfer::ResponseCode() const { return responseCode_; }

Text CurlTransfer::ResponseInfo() const { return responseInfo_; }

}  // namespace korvex
