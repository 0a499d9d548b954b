// The web transfer component over libcurl.
//
// Everything runs on the window thread. One instance keeps one libcurl
// handle, set up at its first request; all instances share one set of
// connections, so that consecutive requests to the same host reuse the
// connection, whichever instance makes them. Requests of one instance run
// one after the other, in the order they were made. libcurl itself is
// loaded at the first request of any instance.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "engine/event_loop.hpp"
#include "engine/transfer.hpp"
#include "transport/window_thread.hpp"

namespace korvex {

// Time limits in milliseconds; 0 leaves the limit to libcurl (300 s for the
// connection, none for the transfer).
struct TransferOptions {
    int connectTimeoutMs = 5000;    // limit on making the connection
    int transferTimeoutMs = 15000;  // limit on one whole transfer, connection included
    // The file of the run-time library to load, nullptr for the system's
    // libcurl; a request fails with kOther when it cannot be loaded.
    const char* library = nullptr;
};

// Why no transfer can be made with the run-time library (the file as in
// TransferOptions::library): it cannot be loaded, is older than the options
// need, lacks a function or does not initialise; nothing when it can be
// used. Loads it, as the first request would.
std::optional<Text> TransferLibraryProblem(const char* library = nullptr);

class CurlTransfer : public Transfer {
public:
    // events must outlive the instance. Execute is driven through its
    // socket watches and timers, and its completion posted to it; OpenURL
    // calls its whileFetching while it waits.
    explicit CurlTransfer(EventLoop& events, TransferOptions options = {});
    // Cancels a transfer in flight; an outcome already posted is dropped
    // when it comes to run.
    ~CurlTransfer() override;

    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    // Fetches url (http only) with GET and returns the body, whatever the
    // HTTP status. Waits on the calling thread, serving libcurl itself in
    // short waits and calling whileFetching about every 20 ms; runs no
    // posted task and raises no StateChanged. A request of this instance
    // still on its way is finished first.
    Text OpenURL(const Text& url) override;

    // operation is "GET" or "POST"; a POST sends data as given, as
    // application/x-www-form-urlencoded. Raises kBadAddress for an address or
    // operation that cannot be asked, and kBusy while the outcome of the
    // previous Execute has not been delivered yet.
    void Execute(const Text& url, const Text& operation, const Text& data, const Text& requestHeaders) override;

    // size below 0 fails with kInvalidArgument; 0 gives "".
    Text GetChunk(Number size, DataType type) override;

    // 0 and "" until a request has failed; after state 11 the
    // transfer_failure number and a text naming the failure.
    Number ResponseCode() const override;
    Text ResponseInfo() const override;

    // Cuts off the request in flight and those waiting, and fails every
    // request made from now on at once, all with kStopped: for a program
    // that is ending. An Execute cut off reports state 11 as any failed one.
    void stop();

    // The HTTP status of the answer last returned by OpenURL or reported by
    // state 12 (after redirects, that of the last); 0 before any answer and
    // after state 11.
    int httpStatus() const { return httpStatus_; }

private:
    struct Outcome;
    struct Request;
    class Curl;

    std::shared_ptr<Request> makeRequest(const Text& url);
    void deliver(Outcome outcome);

    EventLoop& events_;
    TransferOptions options_;
    const curl::WindowThread thread_;  // the one that made it
    // The outcomes of Execute: one still queued when the instance goes is
    // dropped.
    PostedTasks posts_;
    std::unique_ptr<Curl> curl_;  // made at the first request; goes first, cutting off the transfer in flight

    bool stopped_ = false;    // stop() was called
    bool executing_ = false;  // an Execute whose outcome is not delivered yet
    Text body_;
    std::size_t read_ = 0;
    int responseCode_ = 0;
    Text responseInfo_;
    int httpStatus_ = 0;
};

}  // namespace korvex
