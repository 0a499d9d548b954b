// What the libcurl implementations of the transfer ports share: the library
// itself, telling addresses apart, the program's connections, naming
// failures, and a multi handle served on the window thread (the easy
// handles and their options are in curl_easy.hpp). Included by
// their sources only, so that curl stays out of the ports' headers.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>

#include "engine/event_loop.hpp"
#include "engine/text.hpp"
#include "transport/curl_library.hpp"

namespace korvex::curl {

// The system's libcurl: the run-time library of the ABI of curl.h.
inline constexpr const char* kLibcurl = "libcurl.so.4";

// libcurl of that file name (nullptr: kLibcurl), loaded and initialised at
// the first call. Raises StepFailure with kOther, naming the file and why,
// when it cannot be.
const CurlLibrary& Library(const char* fileName = nullptr);

// Sent as User-Agent by requests that do not name one of their own.
const std::string& DefaultUserAgent();

// A parsed address, freed with its library.
struct UrlDeleter {
    const CurlLibrary* curl;
    void operator()(CURLU* url) const { curl->url_cleanup(url); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

enum class Schemes { Http, HttpOrHttps };
// url parsed by libcurl, when it is an absolute address of one of schemes
// with a host; nullptr otherwise. Decided without touching the network.
Url ParseWebAddress(const CurlLibrary& c, const Text& url, Schemes schemes);

// The host of url when it never resolves (a name under ".invalid", see
// NeverResolves in engine/sites.hpp); nothing for any other host.
std::optional<std::string> InvalidHost(const CurlLibrary& c, CURLU* url);

// Where a redirect from the address base with location (the value of its
// Location header) leads: the absolute address, resolved as libcurl
// resolves it when it follows. Nothing when libcurl could not follow it, or
// when it holds user information (a user name, a password or login
// options), which no address of the program's own holds.
std::optional<std::string> RedirectTarget(const CurlLibrary& c, const char* base, const std::string& location);

// What libcurl says of a host it cannot resolve.
std::string NotResolvedText(const std::string& host);

// The connection cache that every handle of the program shares (they all
// run on the window thread), so that the window's two instances, and a
// download, reuse each other's connections as one client would. Made when
// none is held; once the last holder lets go of it, its connections are
// closed. nullptr when libcurl cannot make one: each handle then keeps its
// own connections.
std::shared_ptr<CURLSH> Connections(const CurlLibrary& c);

// The Dutch text that names a transfer_failure number.
const char* FailureText(int number);
[[noreturn]] void Fail(int number);

// Why the transfer on easy ended with code (not CURLE_OK): its failure
// number and libcurl's own words for it, those of errorBuffer when it holds
// any, else those of the code. requestSent tells whether a connection was
// made and the request sent.
struct Failure {
    int number;
    std::string detail;
};
Failure FailureOf(const CurlLibrary& c, CURL* easy, CURLcode code, bool requestSent, const char* errorBuffer);

// A multi handle driven through libcurl's socket interface on the window
// thread: the event loop serves its sockets and timer through socket
// watches and a single-shot timer, except while serveUntil serves them
// itself. done is called with each easy handle that has finished, once it
// has been taken off; it may add the next.
class Multi {
public:
    using Done = std::function<void(CURL* easy, CURLcode code)>;
    // Raises StepFailure (kOther) when libcurl has no multi handle to give.
    Multi(const CurlLibrary& c, EventLoop& events, Done done);
    // Cuts off what is still on it.
    ~Multi();
    Multi(const Multi&) = delete;
    Multi& operator=(const Multi&) = delete;

    // Puts easy on and sets it going at once (it connects, or sends on a
    // kept connection). False when libcurl refuses it.
    bool add(CURL* easy);
    // Takes easy off; a transfer not finished is cut off.
    void remove(CURL* easy);

    // Serves libcurl here, in short waits, until done() holds; calls tick
    // about every tickPeriod meanwhile. The event loop does not serve this
    // handle's sockets until it returns.
    void serveUntil(const std::function<bool()>& done, std::chrono::milliseconds tickPeriod,
                    const std::function<void()>& tick);

private:
    using Clock = std::chrono::steady_clock;

    void act(curl_socket_t socket, int events);
    void pollOnce(Clock::time_point until);
    void enterLoop();
    void leaveLoop();
    void watchInLoop(curl_socket_t socket, int what);
    static int onSocket(CURL*, curl_socket_t socket, int what, void* self, void*);
    static int onTimer(CURLM*, long ms, void* self);

    const CurlLibrary& c_;
    EventLoop& events_;
    Done done_;
    CURLM* multi_;
    std::unique_ptr<EventLoop::SingleShotTimer> timer_;

    // What libcurl waits for: its sockets with CURL_POLL_IN/OUT, and when
    // its timer runs out.
    std::map<curl_socket_t, int> sockets_;
    std::optional<Clock::time_point> due_;
    std::map<curl_socket_t, std::unique_ptr<EventLoop::SocketWatch>> watches_;  // while the loop serves them
    int serving_ = 0;             // serveUntil calls waiting inside each other
    std::vector<pollfd> polled_;  // the room of the last wait, kept
};

}  // namespace korvex::curl
