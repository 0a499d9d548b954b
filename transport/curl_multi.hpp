// A libcurl multi handle served on the window thread, for the transfer and
// the download. Included by their sources only, so that curl stays out of
// the ports' headers.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <poll.h>

#include "engine/event_loop.hpp"
#include "transport/curl_library.hpp"
#include "transport/window_thread.hpp"

namespace korvex::curl {

// A multi handle driven through libcurl's socket interface on the window
// thread: the event loop serves its sockets and timer through socket
// watches and a single-shot timer, except while serveUntil serves them
// itself. done is called with each easy handle that has finished, once it
// has been taken off; it may add the next.
class Multi {
public:
    using Done = std::function<void(CURL* easy, CURLcode code)>;
    // Raises StepFailure (kOther) when libcurl has no multi handle to give,
    // or refuses one of its callbacks.
    // thread, the window thread, must outlive it.
    Multi(const CurlLibrary& c, EventLoop& events, const WindowThread& thread, Done done);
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

    template <class Value>
    void set(CURLMoption option, const char* name, Value value);
    void act(curl_socket_t socket, int events);
    void pollOnce(Clock::time_point until);
    void enterLoop();
    void leaveLoop();
    void watchInLoop(curl_socket_t socket, int what);
    static int onSocket(CURL*, curl_socket_t socket, int what, void* self, void*);
    static int onTimer(CURLM*, long ms, void* self);

    const CurlLibrary& c_;
    EventLoop& events_;
    const WindowThread& thread_;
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
