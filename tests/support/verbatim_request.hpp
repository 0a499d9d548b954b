// An HTTP/1.1 request to 127.0.0.1 whose target goes out byte for byte as
// written, for tests of what a server makes of an encoded query, as the
// program's own requests send it. cpp-httplib's client encodes a target
// itself, and from 0.2x on takes its query apart and writes it anew (a
// "%20" arrives as "+", a "%41" as "A").
//
//   const auto answer = VerbatimRequest(port, "GET", "/cgi-bin/testalias?callsign=PA8NU%20");
//   if (answer) use(answer->status, answer->body);
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <optional>
#include <string>

#include "tests/support/raw_request.hpp"

namespace korvex::testing {

struct VerbatimAnswer {
    int status = 0;
    std::string body;
};

namespace verbatim_detail {

// The value of the header field name (written as the server writes it) in
// head, or nothing.
inline std::optional<std::string> HeaderValue(const std::string& head, const std::string& name) {
    const std::size_t field = head.find("\r\n" + name + ": ");
    if (field == std::string::npos) return std::nullopt;
    const std::size_t begin = field + name.size() + 4;
    return head.substr(begin, head.find("\r\n", begin) - begin);
}

// The body of a chunked answer, or nothing when it is not whole.
inline std::optional<std::string> Unchunked(const std::string& chunks) {
    std::string body;
    for (std::size_t at = 0;;) {
        const std::size_t line = chunks.find("\r\n", at);
        if (line == std::string::npos) return std::nullopt;
        const std::size_t size = std::stoul(chunks.substr(at, line - at), nullptr, 16);
        if (size == 0) return body;
        if (chunks.size() < line + 2 + size) return std::nullopt;
        body.append(chunks, line + 2, size);
        at = line + 2 + size + 2;
    }
}

// The answer in bytes (everything the server sent before it closed).
inline std::optional<VerbatimAnswer> Parsed(const std::string& bytes) {
    const std::size_t end = bytes.find("\r\n\r\n");
    if (end == std::string::npos || bytes.compare(0, 9, "HTTP/1.1 ") != 0) return std::nullopt;
    const std::string head = bytes.substr(0, end + 2);
    const std::string rest = bytes.substr(end + 4);
    VerbatimAnswer answer;
    answer.status = std::stoi(head.substr(9, 3));
    if (HeaderValue(head, "Transfer-Encoding") == "chunked") {
        const auto body = Unchunked(rest);
        if (!body) return std::nullopt;
        answer.body = *body;
    } else if (const auto length = HeaderValue(head, "Content-Length")) {
        if (rest.size() < std::stoul(*length)) return std::nullopt;
        answer.body = rest.substr(0, std::stoul(*length));
    } else {
        answer.body = rest;
    }
    return answer;
}

}  // namespace verbatim_detail

// Sends method and target (and a form body) on a connection of its own,
// which the server closes after answering. Nothing when there is no whole
// answer within timeoutSeconds.
inline std::optional<VerbatimAnswer> VerbatimRequest(int port, const std::string& method, const std::string& target,
                                                     const std::string& body = {}, int timeoutSeconds = 5) {
    std::string request =
        method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n";
    if (method == "POST") {
        request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) +
                   "\r\n";
    }
    request += "\r\n" + body;

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    timeval timeout{timeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const sockaddr_in address = LoopbackAddress(port);
    std::string bytes;
    bool closed = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
        closed = n == 0;
    }
    ::close(fd);
    if (!closed) return std::nullopt;
    return verbatim_detail::Parsed(bytes);
}

}  // namespace korvex::testing
