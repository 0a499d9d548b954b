// A server on 127.0.0.1 that plays the five web sources of the search chain
// on one port, each as the test chooses: with a page, or misbehaving below
// HTTP (silence, resets, a body without end, garbage instead of a status
// line). Every request is read whole (the head, and a body announced by
// Content-Length), told apart by its path, and handed to the answer set for
// its source, which writes to the connection whatever it likes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/raw_request.hpp"

namespace korvex::testing {

enum class Source { Ezat, Kadolt, Satalias, Veron, Telefoongids };

inline constexpr Source kAllSources[] = {Source::Ezat, Source::Kadolt, Source::Satalias, Source::Veron,
                                         Source::Telefoongids};

class HostileServer {
public:
    struct Request {
        Source source;
        std::string target;  // path and query, as received
        std::string body;
    };

    // One accepted connection, as an answer sees it.
    class Connection {
    public:
        Connection(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}
        // Writes all of bytes; false once the client has gone or the server
        // stops.
        bool send(const std::string& bytes) {
            std::size_t sent = 0;
            while (sent < bytes.size() && !stopping_) {
                pollfd p{fd_, POLLOUT, 0};
                if (::poll(&p, 1, 50) <= 0) continue;
                const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) return false;
                sent += static_cast<std::size_t>(n);
            }
            return sent == bytes.size();
        }
        // Waits ms milliseconds, or until the client goes or the server
        // stops; false in the latter cases.
        bool pause(int ms) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            while (std::chrono::steady_clock::now() < until) {
                if (stopping_) return false;
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 20) > 0) {
                    char byte;
                    if (::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0) return false;  // closed
                }
            }
            return !stopping_;
        }
        // Ends the connection with a reset instead of an orderly close.
        void reset() {
            const linger abort{1, 0};
            ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }

    private:
        int fd_;
        const std::atomic<bool>& stopping_;
    };

    using Answer = std::function<void(Connection&, const Request&)>;

    // Every source answers with an empty 200 page until told otherwise.
    HostileServer() {
        fd_ = ListenOnLoopback(64, port_, "hostile server");
        acceptor_ = std::thread([this] { acceptLoop(); });
    }

    ~HostileServer() {
        stopping_ = true;
        acceptor_.join();
        if (fd_ >= 0) ::close(fd_);
        std::vector<std::thread> connections;
        {
            std::lock_guard lock(mutex_);
            for (const int c : open_) ::shutdown(c, SHUT_RDWR);
            connections.swap(connections_);
        }
        for (auto& t : connections) t.join();
    }

    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;

    // Set before the first request.
    void answer(Source source, Answer a) { answers_[source] = std::move(a); }
    Answer answer(Source source) const {
        const auto found = answers_.find(source);
        return found == answers_.end() ? Answer() : found->second;
    }
    void answerAll(const Answer& a) {
        for (const Source s : kAllSources) answers_[s] = a;
    }

    // Stops listening: every later connection is refused.
    void refuse() {
        stopping_ = true;
        acceptor_.join();
        ::close(fd_);
        fd_ = -1;
        stopping_ = false;
        acceptor_ = std::thread([] {});
    }

    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    // A sites.ini that points every site at this server.
    std::string sitesIni(int timeoutSeconds) const {
        std::string ini = "[SITES]\n";
        for (const char* key : {"EZAT", "KADOLT", "SATALIAS", "VERON", "TELEFOONGIDS", "VRZA", "MERVIK"}) {
            ini += std::string(key) + "=" + host() + "\n";
        }
        return ini + "[TRANSFER]\nTIMEOUT=" + std::to_string(timeoutSeconds) + "\n";
    }

    int requests(Source source) const {
        std::lock_guard lock(mutex_);
        const auto found = counts_.find(source);
        return found == counts_.end() ? 0 : found->second;
    }

private:
    void acceptLoop() {
        while (!stopping_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            std::lock_guard lock(mutex_);
            open_.push_back(c);
            connections_.emplace_back([this, c] { serve(c); });
        }
    }

    void serve(int c) {
        Request request;
        if (readRequest(c, request)) {
            {
                std::lock_guard lock(mutex_);
                ++counts_[request.source];
            }
            Connection connection(c, stopping_);
            const auto found = answers_.find(request.source);
            if (found != answers_.end()) {
                found->second(connection, request);
            } else {
                connection.send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            }
        }
        std::lock_guard lock(mutex_);
        std::erase(open_, c);
        ::close(c);
    }

    static bool sourceOf(const std::string& target, Source& source) {
        const std::string path = target.substr(0, target.find('?'));
        static const std::map<std::string, Source> kPaths = {
            {"/callbook/cgi-bin/callboek.cgi", Source::Ezat},
            {"/cgi-bin//fse/free-search.cgi", Source::Kadolt},
            {"/cgi-bin/testalias", Source::Satalias},
            {"/cgi-bin/clbk.cgi", Source::Veron},
            {"/wit/scripts/dtgi.dll/white", Source::Telefoongids},
        };
        const auto found = kPaths.find(path);
        if (found == kPaths.end()) return false;
        source = found->second;
        return true;
    }

    bool readRequest(int c, Request& request) {
        const std::optional<std::string> read = ReadRawRequest(c, stopping_);
        if (!read) return false;
        const std::string& got = *read;
        const std::size_t space = got.find(' ');
        const std::size_t second = got.find(' ', space + 1);
        request.target = got.substr(space + 1, second - space - 1);
        request.body = got.substr(got.find("\r\n\r\n") + 4);
        return sourceOf(request.target, request.source);
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_ = false;
    std::map<Source, Answer> answers_;
    mutable std::mutex mutex_;
    std::vector<int> open_;
    std::vector<std::thread> connections_;
    std::map<Source, int> counts_;
    std::thread acceptor_;
};

}  // namespace korvex::testing
