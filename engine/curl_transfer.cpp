#include "curl_transfer.hpp"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "curl_library.hpp"
#include "version.hpp"

namespace korvex {

using namespace transfer_failure;

namespace {

using Clock = std::chrono::steady_clock;

// Sent as User-Agent by requests that do not name one of their own.
const std::string kDefaultUserAgent = std::string("Korvex/") + version::kText;

// How long OpenURL waits between two calls of whileFetching.
constexpr auto kFetchTick = std::chrono::milliseconds(20);

const char* FailureText(int number) {
    switch (number) {
        case kHostNotFound: return "Host niet gevonden";
        case kCannotConnect: return "Geen verbinding met de host";
        case kTimedOut: return "Tijdslimiet van de overdracht verstreken";
        case kConnectionClosed: return "Verbinding verbroken zonder volledig antwoord";
        case kBadAddress: return "Ongeldig adres";
        case kBusy: return "Het vorige verzoek is nog niet afgehandeld";
        default: return "Fout bij de overdracht";
    }
}

[[noreturn]] void Fail(int number) { throw StepFailure(number, FailureText(number)); }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (Lower(text[i]) != Lower(prefix[i])) return false;
    }
    return true;
}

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

// The failure number of a transfer that ended with code. requestSent tells
// whether a connection was made and the request sent; httpStatus is the last
// status received (a redirect that could not be followed leaves its 3xx).
int FailureNumber(CURLcode code, bool requestSent, long httpStatus, std::string_view detail) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return kHostNotFound;
        case CURLE_COULDNT_CONNECT:
            return kCannotConnect;
        case CURLE_OPERATION_TIMEDOUT:
            if (requestSent) return kTimedOut;
            return detail.starts_with("Resolving timed out") ? kHostNotFound : kCannotConnect;
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            return kConnectionClosed;
        case CURLE_URL_MALFORMAT:
            return kBadAddress;
        case CURLE_UNSUPPORTED_PROTOCOL:
            // A redirect to a scheme other than http or https.
            return httpStatus / 100 == 3 ? kBadAddress : kOther;
        default:
            return kOther;
    }
}

// What poll reports, as libcurl takes it.
int CurlEvents(short revents) {
    return ((revents & (POLLIN | POLLHUP)) != 0 ? CURL_CSELECT_IN : 0) |
           ((revents & POLLOUT) != 0 ? CURL_CSELECT_OUT : 0) |
           ((revents & (POLLERR | POLLNVAL)) != 0 ? CURL_CSELECT_ERR : 0);
}

}  // namespace

struct CurlTransfer::Outcome {
    int failure = 0;  // 0 for a whole answer, else a transfer_failure number
    Text body;
    Text info;
};

struct CurlTransfer::Request {
    Request(const CurlLibrary& c, CURLU* address) : curl(c), url(address) {}
    ~Request() {
        curl.url_cleanup(url);
        curl.slist_free_all(headerList);
    }
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    const CurlLibrary& curl;
    CURLU* url;  // parsed and checked when the request was made
    bool post = false;
    Text data;
    std::vector<std::string> headers;
    bool async = false;  // Execute: the outcome is posted, not waited for
    curl_slist* headerList = nullptr;  // while the request is on the handle
    bool done = false;
    Outcome outcome;  // of a request waited for, once done
};

// The easy handle, set up once, in a multi handle that keeps the
// connections, and libcurl's sockets and timer. Requests wait their turn in
// order; the one on the handle is served through the event loop's socket
// watches and timer, or, while OpenURL waits, by OpenURL itself.
class CurlTransfer::Curl {
public:
    Curl(const CurlLibrary& c, CurlTransfer& owner)
        : c_(c),
          owner_(owner),
          multi_(c.multi_init()),
          easy_(c.easy_init()),
          timer_(owner.events_.createSingleShotTimer([this] { act(CURL_SOCKET_TIMEOUT, 0); })) {
        if (multi_ == nullptr || easy_ == nullptr) {
            cleanup();
            Fail(kOther);
        }
        c_.multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &Curl::onSocket);
        c_.multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
        c_.multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &Curl::onTimer);
        c_.multi_setopt(multi_, CURLMOPT_TIMERDATA, this);

        // The address itself is checked to be http; a redirect may also lead
        // to https, and to nothing else.
        c_.easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
        c_.easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
        c_.easy_setopt(easy_, CURLOPT_MAXREDIRS, 5L);
        c_.easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        c_.easy_setopt(easy_, CURLOPT_PROXY, "");  // no proxy, whatever the environment says
        c_.easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
        c_.easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(owner.options_.connectTimeoutMs));
        c_.easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(owner.options_.transferTimeoutMs));
        c_.easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorBuffer_);
        c_.easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Curl::onBody);
        c_.easy_setopt(easy_, CURLOPT_WRITEDATA, this);
        c_.easy_setopt(easy_, CURLOPT_PREREQFUNCTION, &Curl::onRequest);
        c_.easy_setopt(easy_, CURLOPT_PREREQDATA, this);
        if (c_.connections != nullptr) c_.easy_setopt(easy_, CURLOPT_SHARE, c_.connections);
    }

    // A transfer in flight is cut off; a posted outcome stays posted.
    ~Curl() { cleanup(); }

    Curl(const Curl&) = delete;
    Curl& operator=(const Curl&) = delete;

    const CurlLibrary& library() const { return c_; }

    // The request goes on the handle once those before it are done.
    void submit(std::shared_ptr<Request> request) {
        waiting_.push_back(std::move(request));
        if (active_ == nullptr) start();
    }

    // Serves libcurl here, in short waits, until request is done, calling
    // whileFetching about every kFetchTick; the event loop does not serve
    // this instance's sockets meanwhile.
    void waitFor(const Request& request) {
        struct Polling {
            Curl& curl;
            explicit Polling(Curl& c) : curl(c) {
                if (curl.polling_++ == 0) curl.leaveLoop();
            }
            ~Polling() {
                if (--curl.polling_ == 0) curl.enterLoop();
            }
        } polling(*this);
        auto tick = Clock::now() + kFetchTick;
        while (!request.done) {
            pollOnce(due_ ? std::min(*due_, tick) : tick);
            if (request.done) break;
            if (Clock::now() >= tick) {
                owner_.events_.whileFetching();
                tick = Clock::now() + kFetchTick;
            }
        }
    }

private:
    void cleanup() {
        if (active_ != nullptr && multi_ != nullptr && easy_ != nullptr) c_.multi_remove_handle(multi_, easy_);
        if (multi_ != nullptr) c_.multi_cleanup(multi_);
        if (easy_ != nullptr) c_.easy_cleanup(easy_);
        multi_ = nullptr;
        easy_ = nullptr;
        watches_.clear();
    }

    // Puts the next waiting request on the handle and sets it going.
    void start() {
        active_ = std::move(waiting_.front());
        waiting_.pop_front();
        Request& request = *active_;
        received_.clear();
        requestSent_ = false;
        errorBuffer_[0] = '\0';

        bool ownUserAgent = false;
        bool listComplete = true;
        auto append = [&](const char* line) {
            curl_slist* longer = c_.slist_append(request.headerList, line);
            if (longer == nullptr) listComplete = false;
            else request.headerList = longer;
        };
        for (const std::string& line : request.headers) {
            append(line.c_str());
            ownUserAgent = ownUserAgent || NamesUserAgent(line);
        }
        if (request.post) append("Expect:");  // send the body at once, never wait for 100 Continue
        if (!listComplete) {
            finish(CURLE_OUT_OF_MEMORY);
            return;
        }

        c_.easy_setopt(easy_, CURLOPT_CURLU, request.url);
        c_.easy_setopt(easy_, CURLOPT_USERAGENT, ownUserAgent ? nullptr : kDefaultUserAgent.c_str());
        c_.easy_setopt(easy_, CURLOPT_HTTPHEADER, request.headerList);
        if (request.post) {
            // The default content type of a posted body is
            // application/x-www-form-urlencoded.
            c_.easy_setopt(easy_, CURLOPT_POST, 1L);
            c_.easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.data.size()));
            c_.easy_setopt(easy_, CURLOPT_POSTFIELDS, request.data.data());
        } else {
            c_.easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
        }
        if (c_.multi_add_handle(multi_, easy_) != CURLM_OK) {
            finish(CURLE_FAILED_INIT);
            return;
        }
        onHandle_ = true;
        act(CURL_SOCKET_TIMEOUT, 0);  // begins at once: connects, or sends on a kept connection
    }

    // Takes the request off the handle with its outcome: a posted one for
    // Execute, one kept for the waiting OpenURL otherwise. Then the next
    // request's turn.
    void finish(CURLcode code) {
        Outcome outcome;
        if (code == CURLE_OK) {
            outcome.body = std::move(received_);
        } else {
            long httpStatus = 0;
            c_.easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &httpStatus);
            const std::string_view detail =
                errorBuffer_[0] != '\0' ? std::string_view(errorBuffer_) : c_.easy_strerror(code);
            outcome.failure = FailureNumber(code, requestSent_, httpStatus, detail);
            outcome.info = std::string(FailureText(outcome.failure)) + ": " + std::string(detail);
        }
        received_ = Text();
        if (onHandle_) c_.multi_remove_handle(multi_, easy_);
        onHandle_ = false;
        c_.easy_setopt(easy_, CURLOPT_HTTPHEADER, nullptr);
        c_.easy_setopt(easy_, CURLOPT_CURLU, nullptr);

        const std::shared_ptr<Request> request = std::move(active_);
        request->done = true;
        if (request->async) {
            owner_.events_.post([alive = std::weak_ptr<CurlTransfer*>(owner_.alive_), outcome = std::move(outcome)]() mutable {
                if (const auto self = alive.lock()) (*self)->deliver(std::move(outcome));
            });
        } else {
            request->outcome = std::move(outcome);
        }
        if (!waiting_.empty()) start();
    }

    // Lets libcurl act on a socket (or on its timer), then takes in what
    // has finished.
    void act(curl_socket_t socket, int events) {
        int running = 0;
        c_.multi_socket_action(multi_, socket, events, &running);
        int queued = 0;
        while (CURLMsg* message = c_.multi_info_read(multi_, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy_ && active_ != nullptr) {
                finish(message->data.result);
                return;  // finish may have started the next request, and acted on it
            }
        }
    }

    // One short wait on libcurl's sockets, at most until `until`.
    void pollOnce(Clock::time_point until) {
        std::vector<pollfd> polled = std::move(polled_);  // its room, kept from the last wait
        polled.clear();
        for (const auto& [socket, what] : sockets_) {
            polled.push_back({socket,
                              static_cast<short>(((what & CURL_POLL_IN) != 0 ? POLLIN : 0) |
                                                 ((what & CURL_POLL_OUT) != 0 ? POLLOUT : 0)),
                              0});
        }
        const auto left = std::max(until - Clock::now(), Clock::duration::zero());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec wait{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        if (ppoll(polled.data(), polled.size(), &wait, nullptr) > 0) {
            for (const pollfd& p : polled) {
                if (p.revents != 0 && sockets_.count(p.fd) != 0) act(p.fd, CurlEvents(p.revents));
            }
        }
        if (due_ && Clock::now() >= *due_) act(CURL_SOCKET_TIMEOUT, 0);
        polled_ = std::move(polled);
    }

    // The event loop serves libcurl's sockets and timer, or stops doing so.
    void enterLoop() {
        for (const auto& [socket, what] : sockets_) watchInLoop(socket, what);
        if (due_) {
            timer_->start(static_cast<int>(std::max<Clock::rep>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(*due_ - Clock::now()).count())));
        }
    }
    void leaveLoop() {
        watches_.clear();
        timer_->stop();
    }

    void watchInLoop(curl_socket_t socket, int what) {
        const int events = ((what & CURL_POLL_IN) != 0 ? EventLoop::kReadable : 0) |
                           ((what & CURL_POLL_OUT) != 0 ? EventLoop::kWritable : 0);
        auto& watch = watches_[socket];
        if (watch != nullptr) {
            watch->watch(events);
            return;
        }
        watch = owner_.events_.watchSocket(socket, events, [this, socket](int ready) {
            act(socket, ((ready & EventLoop::kReadable) != 0 ? CURL_CSELECT_IN : 0) |
                            ((ready & EventLoop::kWritable) != 0 ? CURL_CSELECT_OUT : 0));
        });
    }

    static int onSocket(CURL*, curl_socket_t socket, int what, void* self, void*) {
        auto& curl = *static_cast<Curl*>(self);
        if (what == CURL_POLL_REMOVE) {
            curl.sockets_.erase(socket);
            curl.watches_.erase(socket);
            return 0;
        }
        curl.sockets_[socket] = what;
        if (curl.polling_ == 0) curl.watchInLoop(socket, what);
        return 0;
    }

    static int onTimer(CURLM*, long ms, void* self) {
        auto& curl = *static_cast<Curl*>(self);
        if (ms < 0) {
            curl.due_.reset();
            curl.timer_->stop();
            return 0;
        }
        curl.due_ = Clock::now() + std::chrono::milliseconds(ms);
        if (curl.polling_ == 0) curl.timer_->start(static_cast<int>(ms));
        return 0;
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self) {
        try {
            static_cast<Curl*>(self)->received_.append(data, size * count);
        } catch (...) {
            return 0;  // fails the transfer with a write error
        }
        return size * count;
    }

    static int onRequest(void* self, char*, char*, int, int) {
        static_cast<Curl*>(self)->requestSent_ = true;
        return CURL_PREREQFUNC_OK;
    }

    const CurlLibrary& c_;
    CurlTransfer& owner_;
    CURLM* multi_;
    CURL* easy_;
    std::unique_ptr<EventLoop::SingleShotTimer> timer_;

    std::deque<std::shared_ptr<Request>> waiting_;
    std::shared_ptr<Request> active_;  // the request on the handle
    bool onHandle_ = false;            // easy_ is in multi_

    // What libcurl waits for: its sockets with CURL_POLL_IN/OUT, and when
    // its timer runs out.
    std::map<curl_socket_t, int> sockets_;
    std::optional<Clock::time_point> due_;
    std::map<curl_socket_t, std::unique_ptr<EventLoop::SocketWatch>> watches_;  // while the loop serves them
    int polling_ = 0;  // OpenURL calls waiting inside each other
    std::vector<pollfd> polled_;

    // The request on the handle.
    Text received_;
    bool requestSent_ = false;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
};

CurlTransfer::CurlTransfer(EventLoop& events, TransferOptions options)
    : events_(events), options_(options), alive_(std::make_shared<CurlTransfer*>(this)) {}

CurlTransfer::~CurlTransfer() {
    alive_.reset();  // completions still queued in the event loop find no instance
    curl_.reset();   // cuts off the transfer in flight
}

// A request for url, checked to be an absolute http address with a host:
// the only kind this component asks. Decided without touching the network.
// libcurl is loaded and the handle set up at the first request.
std::shared_ptr<CurlTransfer::Request> CurlTransfer::makeRequest(const Text& url) {
    if (curl_ == nullptr) {
        std::string error;
        const CurlLibrary* library = CurlLibrary::Open(options_.library, error);
        if (library == nullptr) {
            throw StepFailure(kOther, std::string(FailureText(kOther)) + ": " + options_.library + ": " + error);
        }
        curl_ = std::make_unique<Curl>(*library, *this);
    }
    const CurlLibrary& c = curl_->library();
    if (url.find('\0') != Text::npos) Fail(kBadAddress);
    CURLU* parsed = c.url();
    if (parsed == nullptr) Fail(kOther);
    auto request = std::make_shared<Request>(c, parsed);
    if (c.url_set(parsed, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) Fail(kBadAddress);
    char* scheme = nullptr;
    char* host = nullptr;
    const bool ok = c.url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                    c.url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
                    std::string_view(scheme) == "http" && *host != '\0';
    c.free(scheme);
    c.free(host);
    if (!ok) Fail(kBadAddress);
    return request;
}

Text CurlTransfer::OpenURL(const Text& url) {
    const std::shared_ptr<Request> request = makeRequest(url);
    curl_->submit(request);
    curl_->waitFor(*request);
    Outcome& outcome = request->outcome;
    if (outcome.failure != 0) throw StepFailure(outcome.failure, outcome.info);
    return std::move(outcome.body);
}

void CurlTransfer::Execute(const Text& url, const Text& operation, const Text& data,
                           const Text& requestHeaders) {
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
