/*
 * Closes held descriptors: reset ignores failure, close reports it.
 */
#include "files/unique_fd.hpp"

#include <unistd.h>

#include <cerrno>

namespace korvex {

void UniqueFd::reset(int fd) {
    // Resetting to the same descriptor keeps it open.
    if (fd_ >= 0 && fd_ != fd) ::close(fd_);
    fd_ = fd;
}

bool UniqueFd::close() {
    const int fd = release();
    // Holding nothing counts as success.
    return fd < 0 || ::close(fd) == 0 || errno == EINTR;
}

}  // namespace korvex
