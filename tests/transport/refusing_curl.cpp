// The system's libcurl with one option refused, as a libcurl built without
// it refuses it: every function is the system's (linked, and found behind
// this library), but curl_easy_setopt answers CURLE_UNKNOWN_OPTION for the
// option in korvexRefusedOption, which a test sets (0: none).
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>

extern "C" {

int korvexRefusedOption = 0;

// Declared as curl.h declares it, so that it is called through the same
// type. The enum before the values is passed as the int it holds, as
// libcurl's own definition takes it, which clang warns of.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    static const auto kSystem = reinterpret_cast<decltype(&curl_easy_setopt)>(
        dlsym(dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD), "curl_easy_setopt"));
    if (option == korvexRefusedOption) return CURLE_UNKNOWN_OPTION;
    va_list arguments;
    va_start(arguments, option);
    CURLcode code;
    // The kind of value, as curl.h numbers the options.
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        code = kSystem(handle, option, va_arg(arguments, long));
    } else if (option < CURLOPTTYPE_OFF_T) {
        code = kSystem(handle, option, va_arg(arguments, void*));  // an object or a function
    } else if (option < CURLOPTTYPE_BLOB) {
        code = kSystem(handle, option, va_arg(arguments, curl_off_t));
    } else {
        code = kSystem(handle, option, va_arg(arguments, void*));
    }
    va_end(arguments);
    return code;
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

}  // extern "C"
