// An HTTP server on 127.0.0.1 for tests: bound to a free port, listening on a
// thread of its own from construction to destruction.
//
//   LoopbackServer server([](httplib::Server& s) {
//       s.Get("/page", [](const httplib::Request&, httplib::Response& res) {
//           res.set_content("hello", "text/plain");
//       });
//   });
//   transfer.OpenURL(server.url("/page"));
//
// Routes are best registered through the constructor's argument, before the
// server listens. Destroy the clients before the server: a connection they
// keep alive holds one of its threads until it closes or idles out.
#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace korvex::testing {

class LoopbackServer {
public:
    explicit LoopbackServer(const std::function<void(httplib::Server&)>& routes = {}) {
        if (routes) routes(server_);
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("loopback server: no free port on 127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!server_.is_running()) {
            if (std::chrono::steady_clock::now() > deadline) {
                server_.stop();
                thread_.join();
                throw std::runtime_error("loopback server: did not start");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    ~LoopbackServer() {
        server_.stop();
        thread_.join();
    }

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    // "127.0.0.1:PORT", as a host setting takes it.
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    // "http://127.0.0.1:PORT" followed by path.
    std::string url(const std::string& path = "/") const { return "http://" + host() + path; }

    httplib::Server& server() { return server_; }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace korvex::testing
