// The thread that serves libcurl's handles: the window thread, the one that
// made the transfer or the download. What libcurl's callbacks share with
// the window (the body of the request on the handle, a download's counts of
// what waits to be written) is kept without locks, because both run there.
// In debug and sanitizer builds (KORVEX_THREAD_CHECKS) every callback checks
// that it does, and ends the program when it does not; in release builds
// the check is nothing.
#pragma once

#if KORVEX_THREAD_CHECKS
#include <thread>
#endif

namespace korvex::curl {

class WindowThread {
public:
    // The thread that makes it.
    WindowThread() = default;

    // Ends the program, naming where, when the caller does not run on that
    // thread.
    void check(const char* where) const {
#if KORVEX_THREAD_CHECKS
        if (std::this_thread::get_id() != id_) OffTheWindowThread(where);
#else
        (void)where;
#endif
    }

private:
#if KORVEX_THREAD_CHECKS
    [[noreturn]] static void OffTheWindowThread(const char* where);
    std::thread::id id_ = std::this_thread::get_id();
#endif
};

}  // namespace korvex::curl
