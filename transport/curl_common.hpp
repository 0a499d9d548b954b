// What the libcurl implementations of the transfer ports share: the library
// itself, telling addresses apart, the program's connections and naming
// failures (the easy handles and their options are in curl_easy.hpp, the
// multi handle served on the window thread in curl_multi.hpp). Included by
// their sources only, so that curl stays out of the ports' headers.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/text.hpp"
#include "transport/curl_library.hpp"

namespace korvex::curl {

// The system's libcurl: the run-time library of the ABI of curl.h.
inline constexpr const char* kLibcurl = "libcurl.so.4";

// libcurl of that file name (nullptr: kLibcurl), loaded and initialised at
// the first call. Raises StepFailure with kOther, naming the file and why,
// when it cannot be.
const CurlLibrary& Library(const char* fileName = nullptr);
// Why Library(fileName) raises (the file and why), or nothing.
std::optional<std::string> LibraryProblem(const char* fileName = nullptr);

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
// Raises StepFailure with number and its FailureText, followed by ": " and
// detail when one is given.
[[noreturn]] void Fail(int number);
[[noreturn]] void Fail(int number, const std::string& detail);

// Why the transfer on easy ended with code (not CURLE_OK): its failure
// number and libcurl's own words for it, those of errorBuffer when it holds
// any, else those of the code. requestSent tells whether a connection was
// made and the request sent.
struct Failure {
    int number;
    std::string detail;
};
Failure FailureOf(const CurlLibrary& c, CURL* easy, CURLcode code, bool requestSent, const char* errorBuffer);

}  // namespace korvex::curl
