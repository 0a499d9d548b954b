#include "files/write_place.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <optional>

#include "files/file_error.hpp"

namespace korvex {

namespace {

namespace fs = std::filesystem;

// A link that the user may follow: the user's own, or the system's. Only
// root can make a link of root's, and root can write anywhere anyway.
bool MayFollow(const struct stat& link) { return link.st_uid == geteuid() || link.st_uid == 0; }

bool OnProc(int directory) {
    struct statfs system {};
    return fstatfs(directory, &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}

UniqueFd OpenDirectory(int at, const char* name) {
    return UniqueFd(openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The text of the link name in directory; nothing when it cannot be read
// (errno tells why).
std::optional<std::string> LinkText(int directory, const std::string& name) {
    std::string text(256, '\0');
    while (true) {
        const ssize_t length = readlinkat(directory, name.c_str(), text.data(), text.size());
        if (length < 0) return std::nullopt;
        if (static_cast<std::size_t>(length) < text.size()) return text.substr(0, static_cast<std::size_t>(length));
        text.resize(text.size() * 2);
    }
}

// Puts the names of path before those still to walk. The empty ones and
// "." are left out; a path that ends in "/", "." or ".." names a
// directory, which "." as its last name keeps known.
void WalkFirst(std::deque<std::string>& rest, const std::string& path) {
    std::deque<std::string> names;
    std::size_t begin = 0;
    while (begin <= path.size()) {
        const std::size_t end = std::min(path.find('/', begin), path.size());
        const std::string name = path.substr(begin, end - begin);
        if (!name.empty() && name != ".") names.push_back(name);
        begin = end + 1;
    }
    const std::size_t lastSlash = path.rfind('/');
    const std::string last = path.substr(lastSlash == std::string::npos ? 0 : lastSlash + 1);
    if (last.empty() || last == "." || last == "..") names.push_back(".");
    rest.insert(rest.begin(), names.begin(), names.end());
}

}  // namespace

WritePlace FindWritePlace(const fs::path& path, bool makeDirectories) {
    const std::string given = path.string();
    const auto fail = [&](int error) { throw FileError(error, given); };
    if (given.empty()) fail(ENOENT);
    UniqueFd directory = OpenDirectory(AT_FDCWD, given.front() == '/' ? "/" : ".");
    if (!directory) fail(errno);
    std::deque<std::string> rest;
    WalkFirst(rest, given);
    int followed = 0;
    while (true) {
        const std::string name = std::move(rest.front());
        rest.pop_front();
        const bool last = rest.empty();
        if (name == ".") {
            if (last) fail(EISDIR);
            continue;
        }
        if (name == "..") {
            directory = OpenDirectory(directory.get(), "..");
            if (!directory) fail(errno);
            continue;
        }
        struct stat found {};
        if (fstatat(directory.get(), name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) fail(errno);
            if (last) return {std::move(directory), name};
            if (!makeDirectories) fail(ENOENT);
            if (mkdirat(directory.get(), name.c_str(), 0700) != 0 && errno != EEXIST) fail(errno);
            directory = OpenDirectory(directory.get(), name.c_str());
            if (!directory) fail(errno);
            continue;
        }
        if (S_ISLNK(found.st_mode) && !MayFollow(found)) {
            // A link of anyone else leads nowhere: at the name it is what
            // is replaced, on the way it stops the write.
            if (last) return {std::move(directory), name};
            fail(EACCES);
        }
        if (S_ISLNK(found.st_mode)) {
            if (++followed > kMostLinksFollowed) fail(ELOOP);
            if (OnProc(directory.get())) {
                if (last) return {std::move(directory), name, true};
                directory = UniqueFd(openat(directory.get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (!directory) fail(errno);
                continue;
            }
            const auto target = LinkText(directory.get(), name);
            if (!target) fail(errno);
            if (target->starts_with('/')) directory = OpenDirectory(AT_FDCWD, "/");
            if (!directory) fail(errno);
            WalkFirst(rest, *target);
            continue;
        }
        if (last) return {std::move(directory), name};
        directory = OpenDirectory(directory.get(), name.c_str());
        if (!directory) fail(errno);
    }
}

}  // namespace korvex
