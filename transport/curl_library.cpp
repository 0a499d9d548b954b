/*
 * Opens libcurl by file name, checks its version, looks up its functions one by one and
 * initialises it, then keeps the outcome for later calls. CurlLibrary::open hands the work to Load
 * once per file name; each step there either goes on or leaves its reason in the error text. A
 * failure is kept just as a success is, so a library that could not be used is not tried again
 * under that name while the process runs.
 */
#include "transport/curl_library.hpp"

#include <dlfcn.h>

#include <map>
#include <memory>

namespace korvex {

namespace {

// Either library is set and error is empty, or library is null and error says why.
struct Opened {
    std::unique_ptr<CurlLibrary> library;
    std::string error;
};

template <class Function>
bool Bind(void* handle, const char* name, Function& function, std::string& error) {
    // dlsym knows nothing of types: the cast trusts that name and the member's declared type
    // belong to the same function. A wrong pair would compile and go wrong at the call.
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (function == nullptr) error = std::string(name) + " ontbreekt";
    return function != nullptr;
}

// Why a libcurl of that version cannot be used, or "" when it can.
std::string TooOld(unsigned versionNumber, const char* versionText) {
    // The number holds one byte each for major, minor and patch, so a plain comparison orders
    // versions: 7.84.0 is 0x075400 and too old, 8.0.0 is 0x080000 and passes.
    if (versionNumber >= kLeastCurlVersion) return "";
    return std::string("versie ") + (versionText != nullptr ? versionText : "?") + " is te oud; Korvex heeft " +
           kLeastCurlVersionText + " of nieuwer nodig";
}

// Why the library opened as handle cannot be used for its version, or "".
std::string VersionProblem(void* handle) {
    decltype(&curl_version_info) versionInfo = nullptr;
    std::string error;
    if (!Bind(handle, "curl_version_info", versionInfo, error)) return error;
    const curl_version_info_data* info = versionInfo(CURLVERSION_NOW);
    if (info == nullptr) return "curl_version_info gaf geen versie";
    return TooOld(info->version_num, info->version);
}

Opened Load(const std::string& fileName) {
    Opened opened;
    void* handle = dlopen(fileName.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) {
        // Asked once and kept, because dlerror forgets its message when read; a second call would
        // give null.
        const char* why = dlerror();
        opened.error = why != nullptr ? why : fileName + " niet gevonden";
        return opened;
    }
    opened.error = VersionProblem(handle);
    if (!opened.error.empty()) {
        // The error is a string of its own by now. The version text it was made from lies inside
        // the library and goes with it.
        dlclose(handle);
        return opened;
    }
    auto library = std::make_unique<CurlLibrary>();
    CurlLibrary& c = *library;
    std::string& e = opened.error;
    // The chain stops at the first function not found, so the error names that one. A function
    // added to CurlLibrary needs its Bind here, or its pointer is never looked up.
    const bool bound =
        Bind(handle, "curl_global_init", c.global_init, e) && Bind(handle, "curl_easy_init", c.easy_init, e) &&
        Bind(handle, "curl_easy_cleanup", c.easy_cleanup, e) && Bind(handle, "curl_easy_setopt", c.easy_setopt, e) &&
        Bind(handle, "curl_easy_getinfo", c.easy_getinfo, e) &&
        Bind(handle, "curl_easy_strerror", c.easy_strerror, e) &&
        Bind(handle, "curl_easy_option_by_id", c.easy_option_by_id, e) &&
        Bind(handle, "curl_easy_pause", c.easy_pause, e) && Bind(handle, "curl_multi_init", c.multi_init, e) &&
        Bind(handle, "curl_multi_cleanup", c.multi_cleanup, e) &&
        Bind(handle, "curl_multi_setopt", c.multi_setopt, e) &&
        Bind(handle, "curl_multi_strerror", c.multi_strerror, e) &&
        Bind(handle, "curl_multi_add_handle", c.multi_add_handle, e) &&
        Bind(handle, "curl_multi_remove_handle", c.multi_remove_handle, e) &&
        Bind(handle, "curl_multi_socket_action", c.multi_socket_action, e) &&
        Bind(handle, "curl_multi_info_read", c.multi_info_read, e) && Bind(handle, "curl_url", c.url, e) &&
        Bind(handle, "curl_url_cleanup", c.url_cleanup, e) && Bind(handle, "curl_url_set", c.url_set, e) &&
        Bind(handle, "curl_url_get", c.url_get, e) && Bind(handle, "curl_free", c.free, e) &&
        Bind(handle, "curl_slist_append", c.slist_append, e) &&
        Bind(handle, "curl_slist_free_all", c.slist_free_all, e) && Bind(handle, "curl_share_init", c.share_init, e) &&
        Bind(handle, "curl_share_setopt", c.share_setopt, e) && Bind(handle, "curl_share_cleanup", c.share_cleanup, e);
    if (!bound) {
        dlclose(handle);
        return opened;
    }
    // Has to succeed before the first handle is made. Load runs once per file name, so this is not
    // repeated for later transfers.
    if (c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        opened.error = "curl_global_init mislukt";
        return opened;  // stays loaded: what it set up cannot be undone safely
    }
    // The dlopen handle is dropped without dlclose: the function pointers stay good until the
    // process ends.
    opened.library = std::move(library);
    return opened;
}

}  // namespace

const CurlLibrary* CurlLibrary::open(const std::string& fileName, std::string& error) {
    // Kept to the end of the process, as the libraries are.
    static auto& opened = *new std::map<std::string, Opened>;
    auto found = opened.find(fileName);
    // If Load raises, nothing is stored and the next call tries again; a failure it returns is
    // stored.
    if (found == opened.end()) found = opened.emplace(fileName, Load(fileName)).first;
    // Overwrites what the caller had in error, with an empty text on success.
    error = found->second.error;
    return found->second.library.get();
}

}  // namespace korvex
