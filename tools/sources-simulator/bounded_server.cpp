#include "tools/sources-simulator/bounded_server.hpp"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace korvex::simulator {

namespace {

using Clock = std::chrono::steady_clock;

// Newer versions of the library tell "has buffered bytes" (is_readable)
// from "wait until readable" (wait_readable); older ones have only the
// second, under the first name.
template <class S>
concept WaitsApart = requires(const S& s) {
    s.wait_readable();
};

// What the library's task queue returns for a task it takes: nothing in
// older versions, whether it took it in newer ones.
using EnqueueResult = decltype(std::declval<httplib::TaskQueue&>().enqueue(std::function<void()>()));

// Runs the connections the server accepts on a fixed number of threads, and
// takes no connection while all of them are busy: the accepting thread waits
// in enqueue(), and the connections behind it wait in the kernel's small
// listen queue (or are not let in), where they cost the process nothing.
class ConnectionPool final : public httplib::TaskQueue {
public:
    explicit ConnectionPool(std::size_t threads) : capacity_(threads) {
        for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
    }

    EnqueueResult enqueue(std::function<void()> connection) override {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return busy_ + waiting_.size() < capacity_; });
            waiting_.push_back(std::move(connection));
        }
        changed_.notify_all();
        return static_cast<EnqueueResult>(true);
    }

    // Lets the connections still waiting run (each closes at once, as the
    // server has stopped) and ends the threads.
    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            shuttingDown_ = true;
        }
        changed_.notify_all();
        for (auto& thread : threads_) thread.join();
    }

private:
    void work() {
        std::unique_lock lock(mutex_);
        while (true) {
            changed_.wait(lock, [this] { return !waiting_.empty() || shuttingDown_; });
            if (waiting_.empty()) return;
            auto connection = std::move(waiting_.front());
            waiting_.pop_front();
            ++busy_;
            lock.unlock();
            connection();
            lock.lock();
            --busy_;
            changed_.notify_all();
        }
    }

    const std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> waiting_;
    std::size_t busy_ = 0;
    bool shuttingDown_ = false;
    std::vector<std::thread> threads_;
};

// Whether fd turns ready for events within timeout.
bool Await(int fd, short events, std::chrono::milliseconds timeout) {
    pollfd p{fd, events, 0};
    int ready;
    do {
        ready = poll(&p, 1, static_cast<int>(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

void AddressOf(int fd, bool peer, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    if ((peer ? getpeername(fd, raw, &length) : getsockname(fd, raw, &length)) != 0) return;
    std::array<char, NI_MAXHOST> host{};
    std::array<char, NI_MAXSERV> service{};
    if (getnameinfo(raw, length, host.data(), host.size(), service.data(), service.size(),
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        return;
    }
    ip = host.data();
    port = std::atoi(service.data());
}

// One connection, read through a buffer that is kept from one request to
// the next (a client may send its next request before the answer), with a
// budget of bytes for each request. The stream functions are not marked as
// overrides: which of them the library declares differs between versions.
class ConnectionStream final : public httplib::Stream {
public:
    ConnectionStream(int fd, const ServerBounds& bounds) : fd_(fd), bounds_(bounds), opened_(Clock::now()) {
        // An answer is written as its head and then its body: without this
        // the body of every answer on a kept connection would wait for the
        // client to acknowledge the head.
        int yes = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    }

    // Waits up to the idle time for the next request; false when none
    // comes, the client closes, or stopped() turns true meanwhile.
    bool awaitRequest(const std::function<bool()>& stopped) {
        constexpr auto kSlice = std::chrono::milliseconds(10);
        const auto deadline = Clock::now() + bounds_.idle;
        while (!stopped()) {
            if (buffered() > 0 || Await(fd_, POLLIN, kSlice)) return !dropped_;
            if (Clock::now() >= deadline) return false;
        }
        return false;
    }

    void beginRequest() { consumed_ = 0; }
    // Whether the request asked for more bytes than its budget.
    bool overBudget() const { return overBudget_; }

    // Shuts the connection down; nothing more is read or written.
    void drop() {
        dropped_ = true;
        shutdown(fd_, SHUT_RDWR);
    }

    bool is_readable() const {
        if constexpr (WaitsApart<httplib::Stream>) return buffered() > 0;
        return wait_readable();
    }
    bool wait_readable() const { return buffered() > 0 || Await(fd_, POLLIN, bounds_.readTimeout); }
    bool is_writable() const { return wait_writable(); }
    bool wait_writable() const { return !dropped_ && Await(fd_, POLLOUT, bounds_.writeTimeout); }

    ssize_t read(char* ptr, size_t size) {
        if (dropped_) return -1;
        if (consumed_ >= bounds_.requestBytes) {
            overBudget_ = true;
            return -1;
        }
        if (buffered() == 0 && !fill()) return fillResult_;
        const std::size_t n = std::min({size, buffered(), bounds_.requestBytes - consumed_});
        std::memcpy(ptr, buffer_.data() + begin_, n);
        begin_ += n;
        consumed_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) {
        if (!wait_writable()) return -1;
        ssize_t n;
        do {
            n = send(fd_, ptr, size, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const { AddressOf(fd_, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const { AddressOf(fd_, false, ip, port); }
    socket_t socket() const { return fd_; }
    time_t duration() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - opened_).count();
    }

private:
    std::size_t buffered() const { return end_ - begin_; }

    // Reads what has arrived into the empty buffer; false (with what read()
    // returns then in fillResult_) when nothing comes in time or the client
    // has closed.
    bool fill() {
        if (!wait_readable()) {
            fillResult_ = -1;
            return false;
        }
        ssize_t n;
        do {
            n = recv(fd_, buffer_.data(), buffer_.size(), 0);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            fillResult_ = n < 0 ? -1 : 0;
            return false;
        }
        begin_ = 0;
        end_ = static_cast<std::size_t>(n);
        return true;
    }

    const int fd_;
    const ServerBounds& bounds_;
    const Clock::time_point opened_;
    std::array<char, 4096> buffer_{};
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::size_t consumed_ = 0;
    ssize_t fillResult_ = 0;
    bool overBudget_ = false;
    bool dropped_ = false;
};

// The connection whose request this thread is handling.
thread_local ConnectionStream* currentConnection = nullptr;

}  // namespace

BoundedServer::BoundedServer(const ServerBounds& bounds) : bounds_(bounds) {
    new_task_queue = [connections = bounds.connections] { return new ConnectionPool(connections); };
    // A body announced longer than a request may be is refused before it
    // is read.
    set_payload_max_length(bounds.requestBytes);
}

void BoundedServer::dropCurrentConnection() {
    if (currentConnection != nullptr) currentConnection->drop();
}

template <class Self, class Connection>
bool BoundedServer::processRequest(Self& self, Connection& stream, bool closeConnection, bool& connectionClosed) {
    // The whole page, however many parts of it a Range header asks for.
    const std::function<void(httplib::Request&)> wholePages = [](httplib::Request& req) { req.ranges.clear(); };
    if constexpr (requires { self.process_request(stream, closeConnection, connectionClosed, wholePages); }) {
        return self.process_request(stream, closeConnection, connectionClosed, wholePages);
    } else {
        std::string remoteAddress, localAddress;
        int remotePort = 0, localPort = 0;
        stream.get_remote_ip_and_port(remoteAddress, remotePort);
        stream.get_local_ip_and_port(localAddress, localPort);
        return self.process_request(stream, remoteAddress, remotePort, localAddress, localPort, closeConnection,
                                    connectionClosed, wholePages);
    }
}

bool BoundedServer::process_and_close_socket(socket_t sock) {
    ConnectionStream stream(sock, bounds_);
    const auto stopped = [this] { return svr_sock_ == INVALID_SOCKET; };
    bool answered = false;
    for (std::size_t left = bounds_.requestsPerConnection; left > 0 && stream.awaitRequest(stopped); --left) {
        stream.beginRequest();
        bool connectionClosed = false;
        currentConnection = &stream;
        answered = processRequest(*this, stream, left == 1, connectionClosed);
        currentConnection = nullptr;
        if (!answered || connectionClosed || stream.overBudget()) break;
    }
    shutdown(sock, SHUT_RDWR);
    close(sock);
    return answered;
}

}  // namespace korvex::simulator
