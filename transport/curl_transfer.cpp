#include "transport/curl_transfer.hpp"

#include <algorithm>
#include <chrono>
#include <deque>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/ascii.hpp"
#include "transport/curl_common.hpp"
#include "transport/curl_easy.hpp"
#include "transport/curl_multi.hpp"

namespace korvex {

using namespace transfer_failure;
using curl::Fail;
using curl::FailureText;

namespace {

// How long OpenURL waits between two calls of whileFetching.
constexpr auto kFetchTick = std::chrono::milliseconds(20);

// The header lines of a request header text: split at CR and LF, so that no
// line can carry a second header, with empty lines dropped.
std::vector<std::string> HeaderLines(const Text& requestHeaders) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= requestHeaders.size()) {
        const std::size_t end = std::min(requestHeaders.find_first_of("\r\n", start), requestHeaders.size());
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
    long status = 0;  // the HTTP status of a whole answer
    Text body;
    Text info;
};

struct CurlTransfer::Request {
    explicit Request(curl::Url address) : url(std::move(address)) {}

    curl::Url url;                           // parsed and checked when the request was made
    std::optional<std::string> invalidHost;  // a host that never resolves
    bool post = false;
    Text data;
    std::vector<std::string> headers;
    bool async = false;  // Execute: the outcome is posted, not waited for
    bool done = false;
    Outcome outcome;  // of a request waited for, once done
};

// The easy handle, set up once, on a multi handle served on the window
// thread. Requests wait their turn in order; the one on the handle is served
// through the event loop, or, while OpenURL waits, by OpenURL itself.
class CurlTransfer::Curl {
public:
    Curl(const CurlLibrary& c, CurlTransfer& owner)
        : c_(c),
          owner_(owner),
          multi_(c, owner.events_, owner.thread_, [this](CURL*, CURLcode code) { finish(code); }),
          easy_(c, owner.thread_, owner.options_.connectTimeoutMs, &Curl::onBody, this) {
        if (!easy_) Fail(kOther);
        // The address itself is checked to be http; a redirect may also lead
        // to https, and to nothing else.
        easy_.set(CURLOPT_TIMEOUT_MS, static_cast<long>(owner.options_.transferTimeoutMs));
        // A body announced longer than the cap is refused before it comes.
        easy_.set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxAnswerBytes));
    }

    // A transfer in flight is cut off; a posted outcome stays posted.
    ~Curl() {
        if (onHandle_) multi_.remove(easy_.get());
    }

    Curl(const Curl&) = delete;
    Curl& operator=(const Curl&) = delete;

    const CurlLibrary& library() const { return c_; }

    // The request goes on the handle once those before it are done.
    void submit(std::shared_ptr<Request> request) {
        waiting_.push_back(std::move(request));
        if (active_ == nullptr) start();
    }

    // Serves libcurl here until request is done, calling whileFetching
    // about every kFetchTick.
    void waitFor(const Request& request) {
        multi_.serveUntil([&request] { return request.done; }, kFetchTick, [this] { owner_.events_.whileFetching(); });
    }

    // Cuts off the request on the handle: once the transfer is stopped, it
    // and those waiting fail at once.
    void stop() {
        if (active_ == nullptr) return;
        if (onHandle_) multi_.remove(easy_.get());
        onHandle_ = false;
        complete(stoppedOutcome());
    }

private:
    static Outcome stoppedOutcome() { return Outcome{kStopped, 0, Text(), FailureText(kStopped)}; }

    // Puts the next waiting request on the handle and sets it going.
    void start() {
        active_ = std::move(waiting_.front());
        waiting_.pop_front();
        Request& request = *active_;
        if (owner_.stopped_) {
            complete(stoppedOutcome());
            return;
        }
        received_.clear();
        tooLarge_ = false;
        easy_.startRequest();

        // A name under .invalid never resolves: the request fails as libcurl
        // fails a host it cannot resolve, without asking any resolver.
        if (request.invalidHost) {
            easy_.setFailureText(curl::NotResolvedText(*request.invalidHost));
            finish(CURLE_COULDNT_RESOLVE_HOST);
            return;
        }

        bool prepared = false;
        try {
            prepared = prepare(request);
        } catch (const StepFailure&) {
            // An option refused: the request fails with its name, before
            // anything is sent.
            finish(CURLE_BAD_FUNCTION_ARGUMENT);
            return;
        } catch (...) {
            finish(CURLE_OUT_OF_MEMORY);
            return;
        }
        if (!prepared) {
            finish(CURLE_OUT_OF_MEMORY);
            return;
        }
        onHandle_ = true;
        if (!multi_.add(easy_.get())) {
            onHandle_ = false;
            finish(CURLE_FAILED_INIT);
        }
    }

    // Sets the options of request on the handle: false when libcurl has no
    // memory for its header lines. Raises StepFailure for an option that
    // libcurl refuses.
    bool prepare(const Request& request) {
        bool ownUserAgent = false;
        bool listComplete = true;
        for (const std::string& line : request.headers) {
            listComplete = easy_.addHeader(line.c_str()) && listComplete;
            ownUserAgent = ownUserAgent || NamesUserAgent(line);
        }
        // Send the body at once, never wait for 100 Continue.
        if (request.post) listComplete = easy_.addHeader("Expect:") && listComplete;
        if (!listComplete) return false;

        easy_.set(CURLOPT_CURLU, request.url.get());
        easy_.set(CURLOPT_USERAGENT, ownUserAgent ? nullptr : curl::DefaultUserAgent().c_str());
        if (request.post) {
            // The default content type of a posted body is
            // application/x-www-form-urlencoded.
            easy_.set(CURLOPT_POST, 1L);
            easy_.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.data.size()));
            easy_.set(CURLOPT_POSTFIELDS, request.data.data());
        } else {
            easy_.set(CURLOPT_HTTPGET, 1L);
        }
        return true;
    }

    // The request is off the handle: its outcome is posted for Execute, kept
    // for the waiting OpenURL otherwise. Then the next request's turn.
    void finish(CURLcode code) {
        onHandle_ = false;
        if (tooLarge_) {  // cut off by onBody
            code = CURLE_FILESIZE_EXCEEDED;
            easy_.forgetFailureText();
        }
        Outcome outcome;
        if (code == CURLE_OK) {
            outcome.body = std::move(received_);
            easy_.info(CURLINFO_RESPONSE_CODE, &outcome.status);
        } else {
            const curl::Failure failure = easy_.failureOf(code);
            outcome.failure = failure.number;
            outcome.info = std::string(FailureText(failure.number)) + ": " + failure.detail;
        }
        complete(std::move(outcome));
    }

    // The request on the handle is done with outcome.
    void complete(Outcome outcome) {
        received_ = Text();  // lets the memory of a body cut off go
        easy_.clearHeaders();
        // The next request sets its own address before anything is fetched.
        easy_.reset(CURLOPT_CURLU, static_cast<CURLU*>(nullptr));

        const std::shared_ptr<Request> request = std::move(active_);
        request->done = true;
        if (request->async) {
            try {
                owner_.posts_.post(
                    [&owner = owner_, outcome = std::move(outcome)]() mutable { owner.deliver(std::move(outcome)); });
            } catch (...) {
                // Nowhere to report it.
            }
        } else {
            request->outcome = std::move(outcome);
        }
        if (!waiting_.empty()) start();
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self) {
        auto& curl = *static_cast<Curl*>(self);
        curl.owner_.thread_.check("libcurl's body callback");
        // A body without an announced length, chunked or sent past its
        // length, is cut off as soon as it grows beyond the cap.
        if (size * count > kMaxAnswerBytes - curl.received_.size()) {
            curl.tooLarge_ = true;
            return 0;
        }
        try {
            curl.received_.append(data, size * count);
        } catch (...) {
            return 0;  // fails the transfer with a write error
        }
        return size * count;
    }

    const CurlLibrary& c_;
    CurlTransfer& owner_;
    curl::Multi multi_;
    curl::Easy easy_;  // cleaned up before the multi handle goes

    std::deque<std::shared_ptr<Request>> waiting_;
    std::shared_ptr<Request> active_;  // the request on the handle
    bool onHandle_ = false;            // easy_ is on multi_

    // The request on the handle.
    Text received_;
    bool tooLarge_ = false;  // the body grew beyond kMaxAnswerBytes
};

std::optional<Text> TransferLibraryProblem(const char* library) { return curl::LibraryProblem(library); }

CurlTransfer::CurlTransfer(EventLoop& events, TransferOptions options)
    : events_(events), options_(options), posts_(events) {}

CurlTransfer::~CurlTransfer() = default;

// A request for url, checked to be an absolute http address with a host:
// the only kind this component asks. Decided without touching the network.
// libcurl is loaded and the handle set up at the first request.
std::shared_ptr<CurlTransfer::Request> CurlTransfer::makeRequest(const Text& url) {
    if (stopped_) Fail(kStopped);
    if (curl_ == nullptr) curl_ = std::make_unique<Curl>(curl::Library(options_.library), *this);
    const CurlLibrary& c = curl_->library();
    curl::Url parsed = curl::ParseWebAddress(c, url, curl::Schemes::Http);
    if (parsed == nullptr) Fail(kBadAddress);
    auto request = std::make_shared<Request>(std::move(parsed));
    request->invalidHost = curl::InvalidHost(c, request->url.get());
    return request;
}

Text CurlTransfer::OpenURL(const Text& url) {
    const std::shared_ptr<Request> request = makeRequest(url);
    curl_->submit(request);
    curl_->waitFor(*request);
    Outcome& outcome = request->outcome;
    if (outcome.failure != 0) throw StepFailure(outcome.failure, outcome.info);
    httpStatus_ = static_cast<int>(outcome.status);
    return std::move(outcome.body);
}

void CurlTransfer::Execute(const Text& url, const Text& operation, const Text& data, const Text& requestHeaders) {
    const Text method = Upper(operation);
    if (method != "GET" && method != "POST") Fail(kBadAddress);
    const std::shared_ptr<Request> request = makeRequest(url);
    if (executing_) Fail(kBusy);

    request->async = true;
    request->post = method == "POST";
    if (request->post) request->data = data;
    request->headers = HeaderLines(requestHeaders);
    executing_ = true;
    curl_->submit(request);
}

void CurlTransfer::deliver(Outcome outcome) {
    executing_ = false;
    read_ = 0;
    int state = icResponseCompleted;
    httpStatus_ = static_cast<int>(outcome.status);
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

void CurlTransfer::stop() {
    stopped_ = true;
    if (curl_ != nullptr) curl_->stop();
}

Text CurlTransfer::GetChunk(Number size, DataType type) { return NextChunk(body_, read_, size, type); }

Number CurlTransfer::ResponseCode() const { return responseCode_; }

Text CurlTransfer::ResponseInfo() const { return responseInfo_; }

}  // namespace korvex
