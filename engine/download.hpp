// Fetching one file: a streaming, asynchronous GET whose body arrives piece
// by piece on the window thread, and which can be cancelled at any time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/text.hpp"

namespace korvex {

// Failure numbers of a download besides those of the transfer component
// (transfer_failure), from which they stay apart.
namespace download_failure {
// The server answered with a status outside 2xx: nothing of that answer's
// body is delivered.
inline constexpr int kHttpStatus = 1101;
}  // namespace download_failure

struct DownloadEvents {
    // The next piece of the body, in order. expectedSize is the size of the
    // whole body as the server announced it, or -1 when it did not.
    std::function<void(const Text& piece, std::int64_t expectedSize)> received;
    // Runs once, last: failure 0 once the whole body of a 2xx answer has
    // been delivered through received; otherwise a transfer_failure or
    // download_failure number, with a Dutch text that names the failure.
    std::function<void(int failure, const Text& info)> finished;
    // Asked with each address that a redirect leads to (absolute, as it
    // would be fetched), before anything is fetched from it: false ends the
    // download with transfer_failure::kBadAddress. Unset: a redirect is
    // followed to any http or https address without user information.
    std::function<bool(const Text& url)> mayFollow = {};
};

class Download {
public:
    virtual ~Download() = default;

    // A download under way. Destroying it cancels the download: none of its
    // events runs afterwards, also none that is already on its way.
    class Running {
    public:
        virtual ~Running() = default;
    };

    // Starts fetching url with GET and returns at once. The events run on
    // the window thread, never from inside Get. Raises StepFailure with
    // transfer_failure::kBadAddress for anything but an absolute http or
    // https address, and with transfer_failure::kOther when the download
    // cannot be set up.
    virtual std::unique_ptr<Running> get(const Text& url, DownloadEvents events) = 0;
};

}  // namespace korvex
