// What a test can tell of its own process: whether it is built with
// AddressSanitizer (which keeps freed memory in quarantine and reserves
// address space of its own, so that bounds on memory do not hold under it),
// and the sizes that /proc/self/status (or another process's) gives.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define KORVEX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVEX_ASAN 1
#endif
#endif

#include <cstddef>
#include <fstream>
#include <string>
#include <string_view>

namespace korvex::testing {

// The size behind key ("VmRSS:", "VmHWM:", "VmSize:") in the status file
// of a process ("/proc/self/status", "/proc/PID/status"), in bytes; 0 when
// it gives none.
inline std::size_t StatusBytes(const std::string& statusFile, std::string_view key) {
    std::ifstream status(statusFile);
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(key)) return std::stoul(line.substr(key.size())) * 1024;
    }
    return 0;
}

inline std::size_t OwnStatusBytes(std::string_view key) { return StatusBytes("/proc/self/status", key); }

}  // namespace korvex::testing
