// Reading one HTTP request off a socket, below any HTTP library, for test
// servers that answer in ways no library would.
#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <optional>
#include <string>

namespace korvex::testing {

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
