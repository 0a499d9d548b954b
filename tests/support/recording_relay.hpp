// A TCP relay on 127.0.0.1 in front of a server: every byte passes through
// unchanged in both directions, and what the clients send is kept, cut into
// HTTP requests (the head and a body announced by Content-Length), in the
// order in which they were complete.
//
//   RecordingRelay relay(server.port());
//   transfer.OpenURL("http://" + relay.host() + "/page");
//   relay.requests();  // {"GET /page HTTP/1.1\r\nHost: ...\r\n\r\n"}
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/raw_request.hpp"

namespace korvex::testing {

class RecordingRelay {
public:
    explicit RecordingRelay(int targetPort) : targetPort_(targetPort) {
        listener_ = ListenOnLoopback(16, port_, "recording relay");
        acceptor_ = std::thread([this] { acceptLoop(); });
    }

    ~RecordingRelay() {
        stop_ = true;
        acceptor_.join();
        for (std::thread& t : connections_) t.join();
        ::close(listener_);
    }

    RecordingRelay(const RecordingRelay&) = delete;
    RecordingRelay& operator=(const RecordingRelay&) = delete;

    int port() const { return port_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

    // Every whole request received so far, byte for byte.
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        requests_.clear();
    }
    // Connections accepted so far.
    int connections() const { return accepted_; }

private:
    void acceptLoop() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            ++accepted_;
            connections_.emplace_back([this, client] { relay(client); });
        }
    }

    // Passes bytes both ways until either side closes, then closes both.
    void relay(int client) {
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in target = LoopbackAddress(targetPort_);
        if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
            if (server >= 0) ::close(server);
            ::close(client);
            return;
        }
        // Each piece is passed on as it comes, as the two ends sent it.
        const int noDelay = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        std::string pending;  // client bytes not yet cut into a request
        char buffer[16384];
        bool open = true;
        while (open && !stop_) {
            pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(p, 2, 10) <= 0) continue;
            for (int side = 0; side < 2 && open; ++side) {
                if (p[side].revents == 0) continue;
                const ssize_t n = ::recv(p[side].fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    open = false;
                    break;
                }
                if (side == 0) {
                    pending.append(buffer, static_cast<std::size_t>(n));
                    cut(pending);
                }
                const int to = side == 0 ? server : client;
                if (::send(to, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) open = false;
            }
        }
        ::close(server);
        ::close(client);
    }

    // Moves the whole requests at the front of pending into the record.
    void cut(std::string& pending) {
        for (;;) {
            const std::size_t whole = RawRequestLength(pending);
            if (whole == std::string::npos || pending.size() < whole) return;
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(pending.substr(0, whole));
            }
            pending.erase(0, whole);
        }
    }

    int targetPort_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_ = false;
    std::atomic<int> accepted_ = 0;
    std::thread acceptor_;
    std::list<std::thread> connections_;  // the acceptor's only

    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};

}  // namespace korvex::testing
