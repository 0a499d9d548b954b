// Every process of the tests, and every program it starts, keeps what it
// caches (the page cache of the searches among it) in a directory of its
// own, made fresh for the process and removed at its end: never in the
// user's, and never shared with a test running beside it.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

class OwnCacheDirectory {
public:
    OwnCacheDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "korvex-test-cache-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        path_ = pattern;
        setenv("XDG_CACHE_HOME", path_.c_str(), 1);
    }
    ~OwnCacheDirectory() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    OwnCacheDirectory(const OwnCacheDirectory&) = delete;
    OwnCacheDirectory& operator=(const OwnCacheDirectory&) = delete;

private:
    std::string path_;
};

const OwnCacheDirectory kOwnCacheDirectory;

}  // namespace
