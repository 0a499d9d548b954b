// Waiting on sockets with ppoll, as the headless event loop and the multi
// handle that serves libcurl itself both do.
#pragma once

#include <poll.h>

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace korvex {

// poll's events for a socket watched for reading, for writing, or both.
constexpr short PollEvents(bool readable, bool writable) {
    return static_cast<short>((readable ? POLLIN : 0) | (writable ? POLLOUT : 0));
}

// Waits until a socket of polled is ready, a signal arrives or timeout has
// passed: without end for nullopt, not at all for a timeout of zero or less.
// Returns what ppoll returns.
int WaitForSockets(std::vector<pollfd>& polled, std::optional<std::chrono::nanoseconds> timeout);

// The room of a list kept from one wait to the next, to spare an allocation
// per wait: taken over, emptied, for one wait and handed back at its end. A
// wait inside that wait (a socket served that pumps again) finds no room
// kept and makes a list of its own.
template <class T>
class KeptList {
public:
    explicit KeptList(std::vector<T>& kept) : kept_(kept), list_(std::move(kept)) { list_.clear(); }
    ~KeptList() { kept_ = std::move(list_); }
    KeptList(const KeptList&) = delete;
    KeptList& operator=(const KeptList&) = delete;

    std::vector<T>& operator*() { return list_; }

private:
    std::vector<T>& kept_;
    std::vector<T> list_;
};

}  // namespace korvex
