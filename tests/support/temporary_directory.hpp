// An empty directory of its own under the system's temporary directory,
// removed with everything in it when the object goes.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

namespace korvex::testing {

class TemporaryDirectory {
public:
    explicit TemporaryDirectory(const std::string& name) {
        static std::atomic<int> counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("korvex-" + name + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace korvex::testing
