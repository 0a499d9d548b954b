/*
 * Sets up a libcurl easy handle with the shared options and keeps what belongs to it in one heap
 * block, whose address libcurl's callbacks are given. For each request, startRequest clears the
 * marks left by the one before; while libcurl reads the answers, onHeader and onRequestSent write
 * new marks into that block. Once the request has failed, failureOf weighs those marks before
 * libcurl's own code. A callback cannot raise through libcurl, so it leaves a mark and stops the
 * transfer with its return value instead.
 */
#include "transport/curl_easy.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/ascii.hpp"
#include "engine/transfer.hpp"

namespace korvex::curl {

Easy::Easy(const CurlLibrary& c, const WindowThread& thread, long connectTimeoutMs, BodyFunction onBody,
           void* bodyTarget)
    : held_(std::make_unique<Held>()) {
    Held& h = *held_;
    h.c = &c;
    h.thread = &thread;
    h.connections = Connections(c);
    h.handle = c.easy_init();
    // Without a handle the owner tests false and no option is set. If a set below raises, held_ is
    // already complete, so ~Held still cleans the handle up although no Easy came to be.
    if (h.handle == nullptr) return;
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, 5L);
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_PROXY, "");
    set(CURLOPT_NOSIGNAL, 1L);
    if (h.connections != nullptr) set(CURLOPT_SHARE, h.connections.get());
    set(CURLOPT_USERAGENT, DefaultUserAgent().c_str());
    set(CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs);
    set(CURLOPT_ERRORBUFFER, h.errorBuffer);
    set(CURLOPT_WRITEFUNCTION, onBody);
    set(CURLOPT_WRITEDATA, bodyTarget);
    set(CURLOPT_PREREQFUNCTION, &Easy::onRequestSent);
    set(CURLOPT_PREREQDATA, &h);
    set(CURLOPT_HEADERFUNCTION, &Easy::onHeader);
    set(CURLOPT_HEADERDATA, &h);
}

// The handle goes first, because its options still point at the header list. The shared
// connections are a member and so are let go of after this body, when the handle no longer uses
// them.
Easy::Held::~Held() {
    if (handle != nullptr) c->easy_cleanup(handle);
    if (c != nullptr) c->slist_free_all(headers);
}

void Easy::refuse(CURLoption option, CURLcode code) const {
    // The loaded libcurl may not know an option that curl.h declares; then its number stands in
    // for the name. Known names come without their prefix: "PROXY" becomes "CURLOPT_PROXY".
    const curl_easyoption* known = held_->c->easy_option_by_id(option);
    const std::string name =
        known != nullptr ? std::string("CURLOPT_") + known->name : "optie " + std::to_string(option);
    // Stored before Fail raises, so that failureOf can still give this reason after the caller has
    // caught the exception and passes some code of its own.
    held_->refusedOption = "libcurl weigert " + name + ": " + held_->c->easy_strerror(code);
    Fail(transfer_failure::kOther, held_->refusedOption);
}

void Easy::checkRedirects(RedirectCheck check) { held_->redirectCheck = std::move(check); }

// The header list and the redirect check are not touched here: clearHeaders takes the list off,
// and the check stays for later requests.
void Easy::startRequest() {
    held_->requestSent = false;
    held_->redirectRefused = false;
    held_->unresolvableRedirect.clear();
    held_->refusedOption.clear();
    held_->errorBuffer[0] = '\0';
}

// Every header line of every answer, redirects included, passes here while
// the answer is read, before libcurl can follow it: the Location of a 3xx
// answer is checked, and a refused one ends the request there.
std::size_t Easy::onHeader(char* line, std::size_t size, std::size_t count, void* held) {
    Held& h = *static_cast<Held*>(held);
    h.thread->check("libcurl's header callback");
    const std::size_t length = size * count;
    // libcurl does not end the line with a null character, so its length has to come from size and
    // count.
    const std::string_view header(line, length);
    constexpr std::string_view kLocation = "location:";
    if (!StartsWithNoCase(header, kLocation)) return length;
    long status = 0;
    h.c->easy_getinfo(h.handle, CURLINFO_RESPONSE_CODE, &status);
    // A Location may also come with an answer that is no redirect: 201 / 100 is 2 and passes
    // unchecked, 302 / 100 is 3 and goes on to the check.
    if (status / 100 != 3) return length;
    char* base = nullptr;
    // The address this answer came from, which after an earlier redirect is no longer the first
    // one asked for.
    h.c->easy_getinfo(h.handle, CURLINFO_EFFECTIVE_URL, &base);
    try {
        // The value as libcurl takes it: up to the line end, without the
        // white space around it.
        std::string_view value = header.substr(kLocation.size());
        // Without a line end, find_first_of gives npos and min brings it back to the size.
        // "Location: /b \r\n" is cut to " /b " here and to "/b" by the loops below.
        value = value.substr(0, std::min(value.find_first_of("\r\n"), value.size()));
        while (!value.empty() && IsWhiteSpace(value.front())) value.remove_prefix(1);
        while (!value.empty() && IsWhiteSpace(value.back())) value.remove_suffix(1);
        const std::string location(value);
        const auto target = base != nullptr ? RedirectTarget(*h.c, base, location) : std::nullopt;
        if (target && (!h.redirectCheck || h.redirectCheck(*target))) {
            // A name under .invalid never resolves: the request fails there
            // as for the first address, without asking any resolver.
            const Url parsed = ParseWebAddress(*h.c, *target, Schemes::HttpOrHttps);
            const auto invalid = parsed != nullptr ? InvalidHost(*h.c, parsed.get()) : std::nullopt;
            if (!invalid) return length;
            h.unresolvableRedirect = *invalid;
            return 0;  // ends the request
        }
    } catch (...) {
        // No memory to check it with: refused.
    }
    // Reached when there is no target, when the check says no, and after an exception, which must
    // not pass through libcurl's C code. Returning 0 for a line that is not empty makes libcurl
    // stop with a write error; the mark tells failureOf the real reason.
    h.redirectRefused = true;
    return 0;  // ends the request
}

// A CURLOPT_PREREQFUNCTION: a connection is made and the request is being
// sent.
int Easy::onRequestSent(void* held, char*, char*, int, int) {
    Held& h = *static_cast<Held*>(held);
    h.thread->check("libcurl's request callback");
    h.requestSent = true;
    return CURL_PREREQFUNC_OK;
}

bool Easy::addHeader(const char* line) {
    curl_slist* longer = held_->c->slist_append(held_->headers, line);
    if (longer == nullptr) return false;
    // Kept before the option is set: should set raise, the list still has an owner that frees it.
    // When the append fails, the old list is still whole and stays in place.
    held_->headers = longer;
    set(CURLOPT_HTTPHEADER, longer);
    return true;
}

void Easy::clearHeaders() {
    // libcurl holds a pointer to the list, not a copy, so the list may be freed only once the
    // handle has let go of it.
    if (!reset(CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr))) return;
    held_->c->slist_free_all(held_->headers);
    held_->headers = nullptr;
}

void Easy::forgetFailureText() { held_->errorBuffer[0] = '\0'; }

void Easy::setFailureText(const std::string& text) {
    // Leaves room for the terminator, which copy does not write: with libcurl's 256-byte buffer, a
    // text of 300 bytes is cut to 255.
    const std::size_t length = std::min(text.size(), sizeof held_->errorBuffer - 1);
    text.copy(held_->errorBuffer, length);
    held_->errorBuffer[length] = '\0';
}

// The marks come before code, since in these cases code is misleading: a redirect stopped by
// onHeader looks like a write error to libcurl.
Failure Easy::failureOf(CURLcode code) const {
    if (!held_->refusedOption.empty()) return {transfer_failure::kOther, held_->refusedOption};
    if (held_->redirectRefused) return {transfer_failure::kBadAddress, "Redirect to an address not allowed"};
    if (!held_->unresolvableRedirect.empty()) {
        return {transfer_failure::kHostNotFound, NotResolvedText(held_->unresolvableRedirect)};
    }
    return FailureOf(*held_->c, held_->handle, code, held_->requestSent, held_->errorBuffer);
}

}  // namespace korvex::curl
