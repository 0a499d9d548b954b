#include "transport/curl_common.hpp"

#include <string_view>

#include "engine/sites.hpp"
#include "engine/transfer.hpp"
#include "engine/version.hpp"

namespace korvex::curl {

using namespace transfer_failure;

const CurlLibrary& Library(const char* fileName) {
    if (fileName == nullptr) fileName = kLibcurl;
    std::string error;
    const CurlLibrary* library = CurlLibrary::open(fileName, error);
    if (library == nullptr) Fail(kOther, fileName + (": " + error));
    return *library;
}

std::optional<std::string> LibraryProblem(const char* fileName) {
    if (fileName == nullptr) fileName = kLibcurl;
    std::string error;
    if (CurlLibrary::open(fileName, error) != nullptr) return std::nullopt;
    return std::string(fileName) + ": " + error;
}

const std::string& DefaultUserAgent() {
    static const std::string kUserAgent = std::string("Korvex/") + version::kText;
    return kUserAgent;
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
        case kStopped:
            return "Overdracht gestopt";
        default:
            return "Fout bij de overdracht";
    }
}

[[noreturn]] void Fail(int number) { throw StepFailure(number, FailureText(number)); }

[[noreturn]] void Fail(int number, const std::string& detail) {
    throw StepFailure(number, std::string(FailureText(number)) + ": " + detail);
}

namespace {

// The failure number of a transfer that ended with code; httpStatus is the
// last status received (a redirect that could not be followed leaves its
// 3xx), resolved whether the address of the host was found.
int FailureNumber(CURLcode code, bool requestSent, bool resolved, long httpStatus) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return kHostNotFound;
        case CURLE_COULDNT_CONNECT:
            return kCannotConnect;
        case CURLE_OPERATION_TIMEDOUT:
            // Before any request went out, the time ran out while the host
            // was being resolved, or while it was being connected to.
            if (requestSent) return kTimedOut;
            return resolved ? kCannotConnect : kHostNotFound;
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

Failure FailureOf(const CurlLibrary& c, CURL* easy, CURLcode code, bool requestSent, const char* errorBuffer) {
    long httpStatus = 0;
    c.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &httpStatus);
    // The time from the start until the host's address was found: none
    // while it was still being resolved (libcurl counts at least one
    // microsecond once it is found, and adds each redirect's; no request
    // sent means no redirect either).
    curl_off_t resolving = 0;
    c.easy_getinfo(easy, CURLINFO_NAMELOOKUP_TIME_T, &resolving);
    const int number = FailureNumber(code, requestSent, resolving > 0, httpStatus);
    return {number, errorBuffer[0] != '\0' ? errorBuffer : c.easy_strerror(code)};
}

}  // namespace korvex::curl
