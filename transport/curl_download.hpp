// The download port over libcurl.
//
// Every download is served on the window thread through the event loop's
// socket watches and timers, and its events are posted to that loop.
#pragma once

#include "engine/download.hpp"
#include "engine/event_loop.hpp"

namespace korvex {

// Time limits in milliseconds. A download as a whole has no time limit: it
// fails when it stalls, that is when no byte of the answer arrives for
// stallTimeoutMs.
struct DownloadOptions {
    int connectTimeoutMs = 5000;
    int stallTimeoutMs = 15000;
};

class CurlDownload final : public Download {
public:
    // events must outlive the instance and every download it starts.
    explicit CurlDownload(EventLoop& events, DownloadOptions options = {});

    // Follows up to five redirects, to http and https only, never to an
    // address with user information, and to none that events.mayFollow
    // refuses. Certificates of https servers are verified.
    std::unique_ptr<Running> get(const Text& url, DownloadEvents events) override;

private:
    class Job;

    EventLoop& events_;
    const DownloadOptions options_;
};

}  // namespace korvex
