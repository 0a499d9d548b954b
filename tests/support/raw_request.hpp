// Listening on loopback and reading one HTTP request off a socket, below any
// HTTP library, for test servers that answer in ways no library would.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace korvex::testing {

// 127.0.0.1:port (0: any free port).
inline sockaddr_in LoopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

// A socket listening on a free port of 127.0.0.1, which is stored in port.
// Throws std::runtime_error naming who asked when there is none.
inline int ListenOnLoopback(int backlog, int& port, const char* who = "test server") {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = LoopbackAddress(0);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error(std::string(who) + ": no listener on 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    return fd;
}

// The length of the request at the start of got: its head up to the empty
// line and a body announced by Content-Length. npos while the head is not
// complete.
inline std::size_t RawRequestLength(const std::string& got) {
    const std::size_t end = got.find("\r\n\r\n");
    if (end == std::string::npos) return std::string::npos;
    std::size_t length = 0;
    const std::size_t field = got.find("Content-Length: ");
    if (field != std::string::npos && field < end) length = std::stoul(got.substr(field + 16));
    return end + 4 + length;
}

// The whole request on the connection c (see RawRequestLength). Nothing
// when the connection ends first or stop is set.
inline std::optional<std::string> ReadRawRequest(int c, const std::atomic<bool>& stop) {
    std::string got;
    std::size_t want = std::string::npos;
    while (got.size() < want) {
        if (stop) return std::nullopt;
        pollfd p{c, POLLIN, 0};
        const int ready = ::poll(&p, 1, 10);
        if (ready < 0) return std::nullopt;
        if (ready == 0) continue;
        char buffer[4096];
        const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
        if (n <= 0) return std::nullopt;
        got.append(buffer, static_cast<std::size_t>(n));
        if (want == std::string::npos) want = RawRequestLength(got);
    }
    return got;
}

}  // namespace korvex::testing
