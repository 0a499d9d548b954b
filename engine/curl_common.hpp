// What the libcurl implementations of the transfer ports share: setting up
// libcurl, telling addresses apart and naming failures. Included by their
// sources only, so that curl stays out of the ports' headers.
#pragma once

#include <curl/curl.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "text.hpp"

namespace korvex::curl {

// Initialises libcurl once for the whole process. Raises std::runtime_error
// when it cannot.
void GlobalInit();

// Sent as User-Agent by requests that do not name one of their own.
const std::string& DefaultUserAgent();

enum class Schemes { Http, HttpOrHttps };
// Whether url is an absolute address of one of schemes with a host, as
// libcurl parses it. Decided without touching the network.
bool IsWebAddress(const Text& url, Schemes schemes);

// What every request of the program shares: redirects followed, at most
// five and to http and https only; no proxy, whatever the environment says;
// no signals.
void SetWebOptions(CURL* easy);

// A CURLOPT_PREREQFUNCTION that sets the bool given as its
// CURLOPT_PREREQDATA: a connection is made and the request is being sent.
int MarkRequestSent(void* requestSent, char* connectedIp, char* localIp, int connectedPort, int localPort);

// Runs the transfer of easy on multi to its end and returns its code. Before
// each wait of at most pollMs, interrupted may end it early with a code of
// its own; curl_multi_wakeup on multi cuts a wait short.
CURLcode Perform(CURLM* multi, CURL* easy, int pollMs, const std::function<std::optional<CURLcode>()>& interrupted);

// The Dutch text that names a transfer_failure number.
const char* FailureText(int number);
[[noreturn]] void Fail(int number);

// The failure number of a transfer that ended with code. requestSent tells
// whether a connection was made and the request sent; httpStatus is the last
// status received (a redirect that could not be followed leaves its 3xx).
int FailureNumber(CURLcode code, bool requestSent, long httpStatus, std::string_view detail);

}  // namespace korvex::curl
