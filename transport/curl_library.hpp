// libcurl, opened at run time: the program does not load it (and the
// libraries it pulls in) before its first transfer.
#pragma once

#include <curl/curl.h>

#include <string>

namespace korvex {

// The functions of libcurl that the transfer and the download call, typed
// by curl.h's own declarations.
struct CurlLibrary {
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_easy_pause) easy_pause;
    decltype(&curl_multi_init) multi_init;
    decltype(&curl_multi_cleanup) multi_cleanup;
    decltype(&curl_multi_setopt) multi_setopt;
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
    // opened, lacks a function or does not initialise, with error saying
    // why. Window thread only.
    static const CurlLibrary* open(const std::string& fileName, std::string& error);
};

}  // namespace korvex
