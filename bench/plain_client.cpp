// korvex-plain-client HOST SCRIPT: the baseline of the search benchmarks.
// Makes the requests of SCRIPT one after the other with one libcurl easy
// handle, reused for all of them, and keeps each body in memory, as a lean
// client of the same sources would.
//
// SCRIPT holds one request per block, ended by an empty line:
//   GET /path?query            (or POST /path)
//   A <user agent>             optional: sent as libcurl's User-Agent
//   H <header line>            zero or more: sent as given
//   B <body>                   optional: the POST body (one line)
#include <curl/curl.h>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct Request {
    std::string method, target, userAgent, body;
    bool hasUserAgent = false;
    std::vector<std::string> headers;
};

std::vector<Request> ReadScript(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<Request> requests;
    Request current;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) {
            if (!current.method.empty()) requests.push_back(current);
            current = Request{};
        } else if (current.method.empty()) {
            const std::size_t blank = line.find(' ');
            current.method = line.substr(0, blank);
            current.target = line.substr(blank + 1);
        } else if (line.rfind("A ", 0) == 0) {
            current.userAgent = line.substr(2);
            current.hasUserAgent = true;
        } else if (line.rfind("H ", 0) == 0) {
            current.headers.push_back(line.substr(2));
        } else if (line.rfind("B ", 0) == 0) {
            current.body = line.substr(2);
        }
    }
    if (!current.method.empty()) requests.push_back(current);
    return requests;
}

std::size_t Keep(char* data, std::size_t size, std::size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: korvex-plain-client HOST SCRIPT\n";
        return 2;
    }
    const std::string base = std::string("http://") + argv[1];
    const std::vector<Request> requests = ReadScript(argv[2]);

    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* handle = curl_easy_init();
    std::string body;
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Keep);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    int failures = 0;
    for (const Request& request : requests) {
        const std::string url = base + request.target;
        curl_slist* headers = nullptr;
        for (const std::string& header : request.headers) headers = curl_slist_append(headers, header.c_str());
        if (request.method == "POST") headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle, CURLOPT_USERAGENT, request.hasUserAgent ? request.userAgent.c_str() : nullptr);
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
        if (request.method == "POST") {
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.c_str());
        } else {
            curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        }
        body.clear();
        if (curl_easy_perform(handle) != CURLE_OK) ++failures;
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
        curl_slist_free_all(headers);
    }
    curl_easy_cleanup(handle);
    curl_global_cleanup();
    if (failures > 0) {
        std::cerr << failures << " of " << requests.size() << " requests failed\n";
        return 1;
    }
    return 0;
}
