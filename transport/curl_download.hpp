// The download port over libcurl.
//
// Every download is served on the window thread through the event loop's
// socket watches and timers, and its events are posted to that loop.
#pragma once

#include <cstddef>

#include "engine/download.hpp"
#include "engine/event_loop.hpp"
#include "transport/window_thread.hpp"

namespace korvex {

// How much of a download may wait in memory for the window thread.
inline constexpr std::size_t kMaxWaitingDownloadBytes = 4 << 20;

// Time limits in milliseconds. A download as a whole has no time limit: it
// fails when it stalls, that is when no byte of the answer arrives for
// stallTimeoutMs while it is not paused.
//
// The pieces of a download are posted to the window thread, which may be
// held (a synchronous fetch posts nothing through) while the download goes
// on. Once the pieces that wait there would exceed maxWaitingBytes, the
// transfer is paused: nothing more is read from the connection (the server
// waits, as for any slow reader) until every waiting piece has been handed
// over, and the stall limit waits with it.
struct DownloadOptions {
    int connectTimeoutMs = 5000;
    int stallTimeoutMs = 15000;
    std::size_t maxWaitingBytes = kMaxWaitingDownloadBytes;
    // The file of the run-time library to load, nullptr for the system's
    // libcurl; get raises kOther when it cannot be loaded.
    const char* library = nullptr;
};

class CurlDownload final : public Download {
public:
    // events must outlive the instance and every download it starts.
    explicit CurlDownload(EventLoop& events, DownloadOptions options = {});

    // Follows up to five redirects, to http and https only, never to an
    // address with user information, and to none that events.mayFollow
    // refuses. Certificates of https servers are verified. Raises kOther
    // when libcurl cannot be used or refuses an option of the download.
    std::unique_ptr<Running> get(const Text& url, DownloadEvents events) override;

private:
    class Job;

    EventLoop& events_;
    const DownloadOptions options_;
    const curl::WindowThread thread_;  // the one that made it, which serves every download
};

}  // namespace korvex
