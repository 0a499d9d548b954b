// A file descriptor with one owner, which closes it when it goes.
#pragma once

#include <utility>

namespace korvex {

class UniqueFd {
public:
    UniqueFd() = default;
    // Takes fd over; -1 (a call that failed) holds nothing.
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

    // Gives the descriptor up without closing it.
    int release() { return std::exchange(fd_, -1); }
    // Closes the descriptor held, if any, and holds fd instead.
    void reset(int fd = -1);
    // Closes the descriptor now and tells whether the system closed it
    // without reporting a failure (errno tells it otherwise). A close
    // interrupted by a signal has closed it all the same.
    bool close();

private:
    int fd_ = -1;
};

}  // namespace korvex
