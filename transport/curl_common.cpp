/*
 * Wraps libcurl for the transfer ports: it checks addresses, gives failures a number and a Dutch
 * text, and runs a multi handle on one thread. Multi records in sockets_ and due_ what libcurl
 * asks for through onSocket and onTimer. Either the event loop's watches and timer or pollOnce
 * inside serveUntil then reports readiness to act, which drives libcurl and hands finished
 * transfers to done_. The counter serving_ decides which of the two is in charge, and the records
 * are kept up in both modes so that either can take over.
 */
#include "transport/curl_common.hpp"

#include <algorithm>
#include <string_view>

#include "engine/sites.hpp"
#include "engine/transfer.hpp"
#include "engine/version.hpp"
#include "transport/poll_wait.hpp"

namespace korvex::curl {

using namespace transfer_failure;

const CurlLibrary& Library(const char* fileName) {
    if (fileName == nullptr) fileName = kLibcurl;
    std::string error;
    const CurlLibrary* library = CurlLibrary::open(fileName, error);
    if (library == nullptr) {
        throw StepFailure(kOther, std::string(FailureText(kOther)) + ": " + fileName + ": " + error);
    }
    return *library;
}

const std::string& DefaultUserAgent() {
    static const std::string userAgent = std::string("Korvex/") + version::kText;
    return userAgent;
}

Url ParseWebAddress(const CurlLibrary& c, const Text& url, Schemes schemes) {
    // The address goes to libcurl as a C string, which would end at an embedded NUL, so that only
    // its first part would be checked.
    if (url.find('\0') != Text::npos) return nullptr;
    Url parsed(c.url(), UrlDeleter{&c});
    if (parsed == nullptr) throw std::bad_alloc();
    if (c.url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return nullptr;
    char* scheme = nullptr;
    char* host = nullptr;
    bool ok = false;
    if (c.url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        c.url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        const std::string_view name(scheme);
        ok = (name == "http" || (schemes == Schemes::HttpOrHttps && name == "https")) && *host != '\0';
    }
    c.free(scheme);
    c.free(host);
    if (!ok) return nullptr;
    return parsed;
}

std::optional<std::string> InvalidHost(const CurlLibrary& c, CURLU* url) {
    char* host = nullptr;
    if (c.url_get(url, CURLUPART_HOST, &host, 0) != CURLUE_OK) return std::nullopt;
    std::string name(host);
    c.free(host);
    if (!NeverResolves(name)) return std::nullopt;
    return name;
}

std::optional<std::string> RedirectTarget(const CurlLibrary& c, const char* base, const std::string& location) {
    Url parsed(c.url(), UrlDeleter{&c});
    if (parsed == nullptr) return std::nullopt;
    // The flags with which libcurl sets a redirect's address on the one it
    // follows it from.
    if (c.url_set(parsed.get(), CURLUPART_URL, base, 0) != CURLUE_OK ||
        c.url_set(parsed.get(), CURLUPART_URL, location.c_str(), CURLU_URLENCODE | CURLU_ALLOW_SPACE) != CURLUE_OK) {
        return std::nullopt;
    }
    // CURLUE_OK means that the part is present; an absent part has an error code of its own. A
    // relative location inherits the user information of base and is refused as well.
    for (const CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS}) {
        char* value = nullptr;
        const CURLUcode found = c.url_get(parsed.get(), part, &value, 0);
        c.free(value);
        if (found == CURLUE_OK) return std::nullopt;
    }
    char* url = nullptr;
    if (c.url_get(parsed.get(), CURLUPART_URL, &url, 0) != CURLUE_OK) return std::nullopt;
    std::string target(url);
    c.free(url);
    return target;
}

std::string NotResolvedText(const std::string& host) { return "Could not resolve host: " + host; }

// The static pointer is weak, so it does not keep the cache alive by itself. No lock functions are
// set on the share, so all handles using it must stay on one thread, and c must outlive the last
// holder because the deleter calls it.
std::shared_ptr<CURLSH> Connections(const CurlLibrary& c) {
    static std::weak_ptr<CURLSH> held;
    if (auto connections = held.lock()) return connections;
    CURLSH* made = c.share_init();
    if (made == nullptr) return nullptr;
    std::shared_ptr<CURLSH> connections(made, [&c](CURLSH* share) { c.share_cleanup(share); });
    // On failure the shared_ptr already owns the handle and cleans it up. held is set only
    // afterwards, so a cache that could not be set up is not given out later.
    if (c.share_setopt(made, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) != CURLSHE_OK) return nullptr;
    held = connections;
    return connections;
}

const char* FailureText(int number) {
    switch (number) {
        case kHostNotFound:
            return "Host niet gevonden";
        case kCannotConnect:
            return "Geen verbinding met de host";
        case kTimedOut:
            return "Tijdslimiet van de overdracht verstreken";
        case kConnectionClosed:
            return "Verbinding verbroken zonder volledig antwoord";
        case kBadAddress:
            return "Ongeldig adres";
        case kBusy:
            return "Het vorige verzoek is nog niet afgehandeld";
        case kTooLarge:
            return "Antwoord groter dan 16 MiB";
        // Also catches numbers without a text of their own, so the result is never null.
        default:
            return "Fout bij de overdracht";
    }
}

[[noreturn]] void Fail(int number) { throw StepFailure(number, FailureText(number)); }

namespace {

// The failure number of a transfer that ended with code; httpStatus is the
// last status received (a redirect that could not be followed leaves its
// 3xx).
int FailureNumber(CURLcode code, bool requestSent, long httpStatus, std::string_view detail) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return kHostNotFound;
        case CURLE_COULDNT_CONNECT:
            return kCannotConnect;
        case CURLE_OPERATION_TIMEDOUT:
            // A timeout code alone does not tell which phase ran out. Once the request was sent,
            // the answer was late. Before that, libcurl's wording decides: "Resolving timed out
            // after 5000 milliseconds" gives kHostNotFound, and other wording, including the
            // general text used when the error buffer is empty, gives kCannotConnect.
            if (requestSent) return kTimedOut;
            return detail.starts_with("Resolving timed out") ? kHostNotFound : kCannotConnect;
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            return kConnectionClosed;
        case CURLE_URL_MALFORMAT:
            return kBadAddress;
        case CURLE_FILESIZE_EXCEEDED:
            return kTooLarge;
        case CURLE_UNSUPPORTED_PROTOCOL:
            // A redirect to a scheme other than http or https.
            return httpStatus / 100 == 3 ? kBadAddress : kOther;
        default:
            return kOther;
    }
}

}  // namespace

// The status stays 0 when no answer came, which FailureNumber does not take for a redirect. The
// detail is settled first because FailureNumber reads it to tell timeouts apart.
Failure FailureOf(const CurlLibrary& c, CURL* easy, CURLcode code, bool requestSent, const char* errorBuffer) {
    long httpStatus = 0;
    c.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &httpStatus);
    std::string detail = errorBuffer[0] != '\0' ? errorBuffer : c.easy_strerror(code);
    const int number = FailureNumber(code, requestSent, httpStatus, detail);
    return {number, std::move(detail)};
}

// ---------------------------------------------------------------------------

namespace {

// What poll reports, as libcurl takes it.
int CurlEvents(short revents) {
    // A hang-up counts as readable, so that libcurl reads up to the end of the connection and
    // notices it itself.
    return ((revents & (POLLIN | POLLHUP)) != 0 ? CURL_CSELECT_IN : 0) |
           ((revents & POLLOUT) != 0 ? CURL_CSELECT_OUT : 0) |
           ((revents & (POLLERR | POLLNVAL)) != 0 ? CURL_CSELECT_ERR : 0);
}

}  // namespace

// libcurl keeps this object's address for its callbacks, so a Multi must stay where it was made.
Multi::Multi(const CurlLibrary& c, EventLoop& events, Done done)
    : c_(c),
      events_(events),
      done_(std::move(done)),
      multi_(c.multi_init()),
      timer_(events.createSingleShotTimer([this] { act(CURL_SOCKET_TIMEOUT, 0); })) {
    if (multi_ == nullptr) Fail(kOther);
    c_.multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &Multi::onSocket);
    c_.multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    c_.multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &Multi::onTimer);
    c_.multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
}

Multi::~Multi() {
    c_.multi_cleanup(multi_);  // its callbacks may still end watches and the timer
    watches_.clear();
}

bool Multi::add(CURL* easy) {
    if (c_.multi_add_handle(multi_, easy) != CURLM_OK) return false;
    // Starts the transfer without waiting for the loop. One that ends at once reaches done_ before
    // add returns, so the caller's state must be ready before the call.
    act(CURL_SOCKET_TIMEOUT, 0);
    return true;
}

void Multi::remove(CURL* easy) { c_.multi_remove_handle(multi_, easy); }

// Every readiness report and timeout passes through here. After libcurl has acted, the queue of
// finished transfers is emptied. done_ may call add and so enter act again; the inner call may
// then empty the queue, and the outer loop simply ends. done_ must not destroy this Multi, since
// the loop reads multi_ again.
void Multi::act(curl_socket_t socket, int events) {
    int running = 0;
    c_.multi_socket_action(multi_, socket, events, &running);
    int queued = 0;
    while (CURLMsg* message = c_.multi_info_read(multi_, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* const easy = message->easy_handle;
        // Copied out before the handle is removed, because the message does not survive the
        // removal.
        const CURLcode code = message->data.result;
        c_.multi_remove_handle(multi_, easy);
        done_(easy, code);  // may add the next, and act on it
    }
}

void Multi::serveUntil(const std::function<bool()>& done, std::chrono::milliseconds tickPeriod,
                       const std::function<void()>& tick) {
    // Hands the sockets over for the length of the call, also when done or tick throws. Only the
    // outermost serveUntil takes them from the loop and gives them back; a nested one just raises
    // the count from 1 to 2 and lowers it again.
    struct Serving {
        Multi& multi;
        explicit Serving(Multi& m) : multi(m) {
            if (multi.serving_++ == 0) multi.leaveLoop();
        }
        ~Serving() {
            if (--multi.serving_ == 0) multi.enterLoop();
        }
    } serving(*this);
    auto next = Clock::now() + tickPeriod;
    while (!done()) {
        // Waits for the earlier of libcurl's timer and the next tick: with a tick due in 50 ms and
        // due_ in 20 ms, it waits at most 20 ms.
        pollOnce(due_ ? std::min(*due_, next) : next);
        if (done()) break;
        if (Clock::now() >= next) {
            tick();
            // Counted from now rather than from the missed moment, so a long delay brings one tick
            // and not a burst.
            next = Clock::now() + tickPeriod;
        }
    }
}

void Multi::pollOnce(Clock::time_point until) {
    KeptList<pollfd> kept(polled_);
    std::vector<pollfd>& polled = *kept;
    for (const auto& [socket, what] : sockets_) {
        polled.push_back({socket, PollEvents((what & CURL_POLL_IN) != 0, (what & CURL_POLL_OUT) != 0), 0});
    }
    if (WaitForSockets(polled, until - Clock::now()) > 0) {
        // Goes through the polled list, because act can change sockets_ through onSocket. A socket
        // that an earlier act in this round removed is skipped.
        for (const pollfd& p : polled) {
            if (p.revents != 0 && sockets_.count(p.fd) != 0) act(p.fd, CurlEvents(p.revents));
        }
    }
    if (due_ && Clock::now() >= *due_) act(CURL_SOCKET_TIMEOUT, 0);
}

void Multi::enterLoop() {
    for (const auto& [socket, what] : sockets_) watchInLoop(socket, what);
    if (due_) {
        // A deadline that passed during serveUntil would give a negative time: 5 ms late becomes
        // 0.
        timer_->start(static_cast<int>(std::max<Clock::rep>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(*due_ - Clock::now()).count())));
    }
}

void Multi::leaveLoop() {
    watches_.clear();
    timer_->stop();
}

void Multi::watchInLoop(curl_socket_t socket, int what) {
    const int events = ((what & CURL_POLL_IN) != 0 ? EventLoop::kReadable : 0) |
                       ((what & CURL_POLL_OUT) != 0 ? EventLoop::kWritable : 0);
    // Creates an empty entry for a new socket; a known one keeps its watch and only changes the
    // events it waits for.
    auto& watch = watches_[socket];
    if (watch != nullptr) {
        watch->watch(events);
        return;
    }
    watch = events_.watchSocket(socket, events, [this, socket](int ready) {
        act(socket, ((ready & EventLoop::kReadable) != 0 ? CURL_CSELECT_IN : 0) |
                        ((ready & EventLoop::kWritable) != 0 ? CURL_CSELECT_OUT : 0));
    });
}

// libcurl calls this when its interest in a socket changes. sockets_ is updated in both modes, but
// a watch is made only while no serveUntil runs; enterLoop makes the others later.
int Multi::onSocket(CURL*, curl_socket_t socket, int what, void* self, void*) {
    auto& multi = *static_cast<Multi*>(self);
    if (what == CURL_POLL_REMOVE) {
        multi.sockets_.erase(socket);
        multi.watches_.erase(socket);
        return 0;
    }
    multi.sockets_[socket] = what;
    if (multi.serving_ == 0) multi.watchInLoop(socket, what);
    return 0;
}

// A negative ms cancels the timer, and 0 asks for action as soon as possible. Even then act is not
// called here, because libcurl must not be entered again from its own callback.
int Multi::onTimer(CURLM*, long ms, void* self) {
    auto& multi = *static_cast<Multi*>(self);
    if (ms < 0) {
        multi.due_.reset();
        multi.timer_->stop();
        return 0;
    }
    multi.due_ = Clock::now() + std::chrono::milliseconds(ms);
    if (multi.serving_ == 0) multi.timer_->start(static_cast<int>(ms));
    return 0;
}

}  // namespace korvex::curl
