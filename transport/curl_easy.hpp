// One owner for each libcurl easy handle of the transfer and the download.
// Included by their sources only, so that curl stays out of the ports'
// headers.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "transport/curl_common.hpp"
#include "transport/curl_library.hpp"
#include "transport/window_thread.hpp"

namespace korvex::curl {

// A libcurl easy handle with what belongs to it for as long as it lives:
// the header list of the request on it, the buffer libcurl writes its own
// words about a failure into, the mark that a connection was made and the
// request sent, and the options that every request of the program shares
// (each one checked: a request never runs without an option it was given):
// redirects followed, at most five and to http and https only; no proxy,
// whatever the environment says; no signals; the program's connections
// (Connections); the default User-Agent; the limit on making a connection;
// where the body goes; and each redirect checked before it is followed
// (RedirectTarget: never to an address with user information, as none of
// the program's own addresses holds any; one to a name under .invalid fails
// as a host not found, without asking a resolver). Move-only; the handle is cleaned
// up and its header list freed with it.
class Easy {
public:
    // Called with each piece of the body, as libcurl's write callback.
    using BodyFunction = std::size_t (*)(char* data, std::size_t size, std::size_t count, void* target);
    // Whether a redirect to url (absolute, as it would be fetched) may be
    // followed.
    using RedirectCheck = std::function<bool(const std::string& url)>;

    // A handle with the shared options set, or none (false) when libcurl
    // has no handle to give. Raises StepFailure (kOther) naming the option
    // that libcurl refuses. Its callbacks check that they run on thread,
    // which must outlive it.
    Easy(const CurlLibrary& c, const WindowThread& thread, long connectTimeoutMs, BodyFunction onBody,
         void* bodyTarget);

    explicit operator bool() const { return held_ != nullptr && held_->handle != nullptr; }
    CURL* get() const { return held_->handle; }

    // Sets an option of the request on the handle. One that libcurl refuses
    // (unknown to it, a value it does not take, no memory for it) raises
    // StepFailure (kOther) naming it, and fails the request (failureOf)
    // until the next startRequest.
    template <class Value>
    void set(CURLoption option, Value value) const {
        const CURLcode code = held_->c->easy_setopt(held_->handle, option, value);
        if (code != CURLE_OK) refuse(option, code);
    }
    template <class Value>
    void info(CURLINFO what, Value* value) const {
        held_->c->easy_getinfo(held_->handle, what, value);
    }
    // Sets an option back to no value, after a request: false, and nothing
    // changed, when libcurl refuses even that.
    template <class Value>
    bool reset(CURLoption option, Value none) const {
        return held_->c->easy_setopt(held_->handle, option, none) == CURLE_OK;
    }
    // curl_easy_pause: on the thread that serves the handle's multi handle.
    CURLcode pause(int action) const { return held_->c->easy_pause(held_->handle, action); }

    // A redirect is followed only to an address that check accepts too; a
    // refused one ends the request as a bad address (kBadAddress). One that
    // check accepts but leads to a name under .invalid ends it as a host
    // not found (kHostNotFound).
    void checkRedirects(RedirectCheck check);

    // A new request goes on the handle: no words of the last failure, no
    // request sent yet, no redirect or option refused, no host not found.
    void startRequest();
    // Adds a line to the header list of the request on the handle; false
    // when libcurl has no memory for it. Raises as set does.
    bool addHeader(const char* line);
    // The header list taken off the handle and freed (kept until the handle
    // goes when libcurl would not let go of it).
    void clearHeaders();
    // Forgets libcurl's words about the failure, so that those of the code
    // are used.
    void forgetFailureText();
    // Words about a failure found before libcurl was asked, as libcurl would
    // have written them.
    void setFailureText(const std::string& text);

    // Why the request on the handle ended with code (not CURLE_OK).
    Failure failureOf(CURLcode code) const;

private:
    // Cleans the handle up and frees its header list when it goes.
    struct Held {
        Held() = default;
        ~Held();
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;

        const CurlLibrary* c = nullptr;
        const WindowThread* thread = nullptr;
        std::shared_ptr<CURLSH> connections;  // let go of after the handle, which uses them
        CURL* handle = nullptr;
        curl_slist* headers = nullptr;
        bool requestSent = false;
        RedirectCheck redirectCheck;
        bool redirectRefused = false;
        std::string unresolvableRedirect;  // the host under .invalid that a redirect led to
        std::string refusedOption;         // why libcurl refused an option of the request
        char errorBuffer[CURL_ERROR_SIZE] = {};
    };
    [[noreturn]] void refuse(CURLoption option, CURLcode code) const;
    static std::size_t onHeader(char* line, std::size_t size, std::size_t count, void* held);
    static int onRequestSent(void* held, char*, char*, int, int);

    // Where libcurl writes: it stays in place when the owner moves.
    std::unique_ptr<Held> held_;
};

}  // namespace korvex::curl
