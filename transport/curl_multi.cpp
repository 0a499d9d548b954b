/*
 * Lets libcurl say which sockets and what time it waits for, and tells it when one of them is
 * ready. onSocket and onTimer note its wishes in sockets_ and due_; act reports an event back and
 * then passes finished handles to done_. Either the event loop waits, through watches_ and timer_,
 * or serveUntil does, through poll, and serving_ tells which. The notes are kept up in both cases,
 * so the waiting can change hands in the middle of a transfer.
 */
#include "transport/curl_multi.hpp"

#include <algorithm>
#include <string>

#include "engine/transfer.hpp"
#include "headless/poll_wait.hpp"
#include "transport/curl_common.hpp"

namespace korvex::curl {

using namespace transfer_failure;

namespace {

// What poll reports, as libcurl takes it.
int CurlEvents(short revents) {
    // A hang-up counts as readable, so that libcurl reads and finds the end of the connection
    // itself. POLLIN with POLLHUP gives just CURL_CSELECT_IN; POLLIN with POLLOUT gives both bits.
    return ((revents & (POLLIN | POLLHUP)) != 0 ? CURL_CSELECT_IN : 0) |
           ((revents & POLLOUT) != 0 ? CURL_CSELECT_OUT : 0) |
           ((revents & (POLLERR | POLLNVAL)) != 0 ? CURL_CSELECT_ERR : 0);
}

}  // namespace

Multi::Multi(const CurlLibrary& c, EventLoop& events, const WindowThread& thread, Done done)
    : c_(c),
      events_(events),
      thread_(thread),
      done_(std::move(done)),
      multi_(c.multi_init()),
      timer_(events.createSingleShotTimer([this] { act(CURL_SOCKET_TIMEOUT, 0); })) {
    if (multi_ == nullptr) Fail(kOther);
    // Without them the handle is never served.
    set(CURLMOPT_SOCKETFUNCTION, "CURLMOPT_SOCKETFUNCTION", &Multi::onSocket);
    set(CURLMOPT_SOCKETDATA, "CURLMOPT_SOCKETDATA", this);
    set(CURLMOPT_TIMERFUNCTION, "CURLMOPT_TIMERFUNCTION", &Multi::onTimer);
    set(CURLMOPT_TIMERDATA, "CURLMOPT_TIMERDATA", this);
}

template <class Value>
void Multi::set(CURLMoption option, const char* name, Value value) {
    const CURLMcode code = c_.multi_setopt(multi_, option, value);
    if (code == CURLM_OK) return;
    c_.multi_cleanup(multi_);  // the destructor does not run
    Fail(kOther, std::string("libcurl weigert ") + name + ": " + c_.multi_strerror(code));
}

Multi::~Multi() {
    c_.multi_cleanup(multi_);  // its callbacks may still end watches and the timer
    watches_.clear();
}

bool Multi::add(CURL* easy) {
    if (c_.multi_add_handle(multi_, easy) != CURLM_OK) return false;
    // The timeout event makes libcurl begin. A transfer that ends at once is reported from in
    // here, so done_ may run before add returns true.
    act(CURL_SOCKET_TIMEOUT, 0);
    return true;
}

// done_ hears nothing of a handle taken off here; the caller has to settle its request itself.
void Multi::remove(CURL* easy) { c_.multi_remove_handle(multi_, easy); }

void Multi::act(curl_socket_t socket, int events) {
    thread_.check("the multi handle");
    int running = 0;
    c_.multi_socket_action(multi_, socket, events, &running);
    int queued = 0;
    while (CURLMsg* message = c_.multi_info_read(multi_, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        // Handle and code are copied first, as the message is no longer valid once the handle is
        // taken off. It is taken off before done_ runs, so that done_ can put the same handle on
        // again.
        CURL* const easy = message->easy_handle;
        const CURLcode code = message->data.result;
        c_.multi_remove_handle(multi_, easy);
        done_(easy, code);  // may add the next, and act on it
    }
}

void Multi::serveUntil(const std::function<bool()>& done, std::chrono::milliseconds tickPeriod,
                       const std::function<void()>& tick) {
    // Only the outermost serveUntil takes the sockets from the loop and gives them back: an inner
    // one moves serving_ from 1 to 2 and back to 1. As a destructor does the giving back, it also
    // happens when done or tick raises.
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
        // Waits for whichever comes first: with libcurl's timer due in 5 ms and the tick in 20 ms,
        // the wait is at most 5 ms.
        pollOnce(due_ ? std::min(*due_, next) : next);
        if (done()) break;
        if (Clock::now() >= next) {
            tick();
            // Counted from the end of tick, so a slow one puts off the next instead of letting
            // several follow at once.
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
        for (const pollfd& p : polled) {
            // polled is a snapshot, while act can change sockets_ through onSocket. A socket that
            // libcurl dropped earlier in this round is passed over.
            if (p.revents != 0 && sockets_.count(p.fd) != 0) act(p.fd, CurlEvents(p.revents));
        }
    }
    // due_ is read afresh, because the calls to act above may have moved or cleared it.
    if (due_ && Clock::now() >= *due_) act(CURL_SOCKET_TIMEOUT, 0);
}

void Multi::enterLoop() {
    for (const auto& [socket, what] : sockets_) watchInLoop(socket, what);
    if (due_) {
        // A time already past becomes 0 and runs out at once: 3 ms late gives -3, which max raises
        // to 0.
        timer_->start(static_cast<int>(std::max<Clock::rep>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(*due_ - Clock::now()).count())));
    }
}

// sockets_ and due_ stay as they are: pollOnce waits by them, and enterLoop builds the watches and
// the timer from them again.
void Multi::leaveLoop() {
    watches_.clear();
    timer_->stop();
}

void Multi::watchInLoop(curl_socket_t socket, int what) {
    const int events = ((what & CURL_POLL_IN) != 0 ? EventLoop::kReadable : 0) |
                       ((what & CURL_POLL_OUT) != 0 ? EventLoop::kWritable : 0);
    // A new socket gets an empty entry here, filled below; one already watched just has its events
    // changed. CURL_POLL_INOUT holds both bits and so asks for readable and writable.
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

int Multi::onSocket(CURL*, curl_socket_t socket, int what, void* self, void*) {
    auto& multi = *static_cast<Multi*>(self);
    multi.thread_.check("libcurl's socket callback");
    if (what == CURL_POLL_REMOVE) {
        multi.sockets_.erase(socket);
        multi.watches_.erase(socket);
        return 0;
    }
    // Noted even while serveUntil is waiting: pollOnce picks it up in its next round, and a watch
    // is made only if the loop is serving.
    multi.sockets_[socket] = what;
    if (multi.serving_ == 0) multi.watchInLoop(socket, what);
    return 0;
}

int Multi::onTimer(CURLM*, long ms, void* self) {
    auto& multi = *static_cast<Multi*>(self);
    multi.thread_.check("libcurl's timer callback");
    // libcurl passes -1 to have its timer removed; 0 means as soon as possible.
    if (ms < 0) {
        multi.due_.reset();
        multi.timer_->stop();
        return 0;
    }
    // Kept as a point in time, so that whoever takes over the waiting can work out what is left.
    // Even for 0 nothing is acted on here, since libcurl must not be called back into from its own
    // callback.
    multi.due_ = Clock::now() + std::chrono::milliseconds(ms);
    if (multi.serving_ == 0) multi.timer_->start(static_cast<int>(ms));
    return 0;
}

}  // namespace korvex::curl
