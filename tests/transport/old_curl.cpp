// A libcurl older than the transfer and the download need, 7.84.0: it has
// nothing but its version, which is asked first.
#include <curl/curl.h>

extern "C" curl_version_info_data* curl_version_info(CURLversion) {
    static curl_version_info_data info = [] {
        curl_version_info_data old{};
        old.age = CURLVERSION_NOW;
        old.version = "7.84.0";
        old.version_num = 0x075400;
        return old;
    }();
    return &info;
}
