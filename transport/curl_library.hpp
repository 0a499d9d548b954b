// libcurl, opened at run time: the program does not load it (and the
// libraries it pulls in) before its first transfer.
#pragma once

#include <curl/curl.h>

#include <string>

namespace korvex {

// The oldest libcurl that has every option the transfer and the download
// set (CURLOPT_PROTOCOLS_STR and CURLOPT_REDIR_PROTOCOLS_STR came with
// 7.85.0), and its version as libcurl writes it.
inline constexpr unsigned kLeastCurlVersion = 0x075500;
inline constexpr const char* kLeastCurlVersionText = "7.85.0";

// The functions of libcurl that the transfer and the download call, typed
// by curl.h's own declarations.
struct CurlLibrary {
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_easy_option_by_id) easy_option_by_id;
    decltype(&curl_easy_pause) easy_pause;
    decltype(&curl_multi_init) multi_init;
    decltype(&curl_multi_cleanup) multi_cleanup;
    decltype(&curl_multi_setopt) multi_setopt;
    decltype(&curl_multi_strerror) multi_strerror;
    decltype(&curl_multi_add_handle) multi_add_handle;
    decltype(&curl_multi_remove_handle) multi_remove_handle;
    decltype(&curl_multi_socket_action) multi_socket_action;
    decltype(&curl_multi_info_read) multi_info_read;
    decltype(&curl_url) url;
    decltype(&curl_url_cleanup) url_cleanup;
    decltype(&curl_url_set) url_set;
    decltype(&curl_url_get) url_get;
    decltype(&curl_free) free;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
    decltype(&curl_share_init) share_init;
    decltype(&curl_share_setopt) share_setopt;
    decltype(&curl_share_cleanup) share_cleanup;

    // The library of that file name, opened and initialised at the first
    // call and kept for the life of the process; nullptr when it cannot be
    // opened, is older than kLeastCurlVersion (asked first: an older one
    // may lack functions too, and its version says why), lacks a function
    // or does not initialise, with error saying why. Window thread only.
    static const CurlLibrary* open(const std::string& fileName, std::string& error);
};

}  // namespace korvex
