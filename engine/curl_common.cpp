/*
 * Shared groundwork for transfers through libcurl. A caller initialises the library, checks the
 * address, sets the common options on its easy handle and lets Perform drive it on a multi handle.
 * The resulting code, together with the flag set by MarkRequestSent, the last status and the error
 * text, goes through FailureNumber to become one of the program's failure numbers, which
 * FailureText puts into words.
 */
#include "curl_common.hpp"

#include <mutex>
#include <new>
#include <stdexcept>

#include "transfer.hpp"
#include "version.hpp"

namespace korvex::curl {

using namespace transfer_failure;

void GlobalInit() {
    static std::once_flag once;
    // An exception leaves the flag unset, so a later call tries the initialisation again;
    // concurrent callers wait for the one that is running.
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw std::runtime_error("libcurl could not be initialised");
        }
    });
}

const std::string& DefaultUserAgent() {
    static const std::string userAgent = std::string("Korvex/") + version::kText;
    return userAgent;
}

bool IsWebAddress(const Text& url, Schemes schemes) {
    // c_str() would end at the NUL, and libcurl would then judge only the part before it.
    if (url.find('\0') != Text::npos) return false;
    CURLU* parsed = curl_url();
    if (parsed == nullptr) throw std::bad_alloc();
    bool ok = false;
    // Without flags libcurl guesses no scheme, so an address lacking one is refused here.
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
            const std::string_view name(scheme);
            ok = (name == "http" || (schemes == Schemes::HttpOrHttps && name == "https")) && *host != '\0';
        }
        // Both pointers start as null, which curl_free accepts, so this also holds when the scheme
        // was found but the host was not.
        curl_free(scheme);
        curl_free(host);
    }
    curl_url_cleanup(parsed);
    return ok;
}

void SetWebOptions(CURL* easy) {
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    // Signals concern the whole process, whereas a transfer may run on a thread of its own, as
    // CurlDownload's does.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
}

int MarkRequestSent(void* requestSent, char*, char*, int, int) {
    *static_cast<bool*>(requestSent) = true;
    return CURL_PREREQFUNC_OK;
}

CURLcode Perform(CURLM* multi, CURL* easy, int pollMs, const std::function<std::optional<CURLcode>()>& interrupted) {
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) return CURLE_FAILED_INIT;
    // Stays in force when the loop ends on a multi error or without a final message for easy, so
    // neither can pass for success.
    CURLcode code = CURLE_FAILED_INIT;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) break;
        bool finished = false;
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                // The result is copied at once, because the message does not survive removal of
                // the handle.
                code = message->data.result;
                finished = true;
            }
        }
        if (finished || running == 0) break;
        // Asked only after completion has been checked, so a transfer that has just finished keeps
        // its own result even if it was cancelled meanwhile.
        if (const auto early = interrupted()) {
            code = *early;
            break;
        }
        if (curl_multi_poll(multi, nullptr, 0, pollMs, nullptr) != CURLM_OK) break;
    }
    // Each break leads here: easy must leave multi before either is cleaned up, and removal also
    // stops a transfer still under way.
    curl_multi_remove_handle(multi, easy);
    return code;
}

const char* FailureText(int number) {
    switch (number) {
        case kHostNotFound: return "Host niet gevonden";
        case kCannotConnect: return "Geen verbinding met de host";
        case kTimedOut: return "Tijdslimiet van de overdracht verstreken";
        case kConnectionClosed: return "Verbinding verbroken zonder volledig antwoord";
        case kBadAddress: return "Ongeldig adres";
        case kBusy: return "Het vorige verzoek is nog niet afgehandeld";
        case kTooLarge: return "Antwoord groter dan 16 MiB";
        default: return "Fout bij de overdracht";
    }
}

[[noreturn]] void Fail(int number) { throw StepFailure(number, FailureText(number)); }

int FailureNumber(CURLcode code, bool requestSent, long httpStatus, std::string_view detail) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return kHostNotFound;
        case CURLE_COULDNT_CONNECT:
            return kCannotConnect;
        case CURLE_OPERATION_TIMEDOUT:
            // libcurl uses one code for all timeouts. Once the request is out, the answer was too
            // slow; before that, only the error text tells a slow name lookup from a slow
            // connection.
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

}  // namespace korvex::curl
