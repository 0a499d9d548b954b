/*
 * Prints the caller's name to stderr and aborts, since unlocked data may already be shared.
 */
#include "transport/window_thread.hpp"

#include <cstdio>
#include <cstdlib>

namespace korvex::curl {

#if KORVEX_THREAD_CHECKS
void WindowThread::OffTheWindowThread(const char* where) {
    std::fprintf(stderr, "korvex: %s ran off the window thread\n", where);
    std::abort();
}
#endif

}  // namespace korvex::curl
