// One file on a loopback server, sent in pieces with its length announced
// first. The sending can be held after a number of bytes until the test
// releases it, so that a test sees a download while it runs.
//
//   FileServer file("/korvex.tar.gz", body);
//   file.holdAfter(1000);
//   ... the client has 1000 bytes and waits for the rest ...
//   file.release();
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/loopback_server.hpp"

namespace korvex::testing {

class FileServer {
public:
    FileServer(std::string path, std::string body, std::size_t pieceSize = 4096)
        : path_(std::move(path)),
          body_(std::make_shared<const std::string>(std::move(body))),
          pieceSize_(pieceSize),
          server_([this](httplib::Server& s) {
              s.Get(path_, [this](const httplib::Request&, httplib::Response& res) { serve(res); });
          }) {}

    ~FileServer() { stopping_ = true; }

    FileServer(const FileServer&) = delete;
    FileServer& operator=(const FileServer&) = delete;

    // Holds the sending once this many bytes are out (set before the
    // request).
    void holdAfter(std::size_t bytes) { holdAfter_ = bytes; }
    void release() { released_ = true; }

    std::string url() const { return server_.url(path_); }
    const std::string& body() const { return *body_; }
    int requests() const { return requests_; }
    // Whether the held bytes are out and the sending waits.
    bool holding() const { return holding_; }
    // Whether the client went away before the whole file was sent.
    bool clientGone() const { return clientGone_; }

private:
    void serve(httplib::Response& res) {
        ++requests_;
        const auto body = body_;
        // Newer versions of the library stop at a closed connection without
        // asking for the next piece: the response then ends unsent.
        const auto released = [this](bool sentWhole) {
            if (!sentWhole) clientGone_ = true;
        };
        res.set_content_provider(
            body->size(), "application/octet-stream",
            [this, body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                if (offset >= holdAfter_) {
                    holding_ = true;
                    while (!released_ && !stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    holding_ = false;
                    if (stopping_) return false;
                }
                std::size_t n = std::min(length, pieceSize_);
                if (offset < holdAfter_) n = std::min(n, holdAfter_ - offset);
                if (!sink.is_writable() || !sink.write(body->data() + offset, n)) {
                    clientGone_ = true;
                    return false;
                }
                return true;
            },
            released);
    }

    const std::string path_;
    const std::shared_ptr<const std::string> body_;
    const std::size_t pieceSize_;
    std::atomic<std::size_t> holdAfter_ = std::string::npos;
    std::atomic<bool> released_ = false;
    std::atomic<bool> stopping_ = false;
    std::atomic<bool> holding_ = false;
    std::atomic<bool> clientGone_ = false;
    std::atomic<int> requests_ = 0;
    LoopbackServer server_;  // last: stops before the state its handlers use
};

}  // namespace korvex::testing
