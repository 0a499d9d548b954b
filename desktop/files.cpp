#include "desktop/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace korvex {

namespace {

namespace fs = std::filesystem;

// The permissions a new file gets (less the umask, which open applies).
constexpr mode_t kNewFileMode = 0644;
// Names tried for the temporary file before giving up.
constexpr int kTemporaryNameTries = 100;

[[noreturn]] void Fail(int number, const fs::path& path) { throw StepFailure(number, path.string()); }

// Creates each missing directory of path, owner only.
void CreateDirectories(const fs::path& directory) {
    if (directory.empty()) return;
    std::error_code error;
    if (fs::is_directory(directory, error)) return;
    CreateDirectories(directory.parent_path());
    if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) Fail(kFileAccessError, directory);
}

std::string RandomSuffix() {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string suffix(6, ' ');
    for (char& c : suffix) c = kLetters[pick(random)];
    return suffix;
}

// A new file beside place, named after it and hidden, created by us alone
// (O_EXCL: nothing that was there already, a link included, is opened).
int CreateTemporaryBeside(const fs::path& place, fs::path& temporary) {
    const std::string stem = "." + place.filename().string() + ".korvex-";
    for (int tries = 0; tries < kTemporaryNameTries; ++tries) {
        temporary = place.parent_path() / (stem + RandomSuffix());
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

fs::path WritePlace(const fs::path& path) {
    fs::path place = path;
    for (int followed = 0;; ++followed) {
        struct stat link {};
        if (lstat(place.c_str(), &link) != 0 || !S_ISLNK(link.st_mode) || link.st_uid != geteuid()) return place;
        if (followed == kMostLinksFollowed) Fail(kFileAccessError, path);
        std::error_code error;
        const fs::path target = fs::read_symlink(place, error);
        if (error) Fail(kFileAccessError, path);
        place = target.is_absolute() ? target : place.parent_path() / target;
    }
}

OldFile ReadOldFile(const fs::path& place) {
    struct stat found {};
    if (lstat(place.c_str(), &found) != 0) return {errno != ENOENT, std::nullopt};
    // A link left at a place is another user's: it is replaced, not read.
    if (S_ISLNK(found.st_mode)) return {};
    if (!S_ISREG(found.st_mode)) return {true, std::nullopt};
    // Not through a link, nor waiting on a FIFO, should one take the file's
    // place in the meantime.
    const int fd = open(place.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {true, std::nullopt};
    OldFile old{true, std::nullopt};
    std::string content;
    char buffer[1 << 14];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0) content.append(buffer, static_cast<std::size_t>(got));
    }
    if (got == 0 && fstat(fd, &found) == 0 && S_ISREG(found.st_mode)) old.content = std::move(content);
    close(fd);
    return old;
}

OutputFile::OutputFile(const fs::path& path) : path_(path) {
    CreateDirectories(path.parent_path());
    place_ = WritePlace(path);
    if (place_.filename().empty()) Fail(kFileAccessError, path_);
    struct stat old {};
    const bool replacesAFile = lstat(place_.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    // A file its permissions keep from being written stays, as in place.
    if (replacesAFile && faccessat(AT_FDCWD, place_.c_str(), W_OK, AT_EACCESS) != 0) Fail(kFileAccessError, path_);
    fd_ = CreateTemporaryBeside(place_, temporary_);
    if (fd_ < 0) {
        temporary_.clear();
        Fail(kFileAccessError, path_);
    }
    if (replacesAFile && fchmod(fd_, old.st_mode & 0777) != 0) {
        abandon();
        Fail(kFileAccessError, path_);
    }
}

OutputFile::~OutputFile() { abandon(); }

void OutputFile::abandon() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
}

void OutputFile::Write(const std::string& bytes) {
    if (fd_ < 0) Fail(kFileAccessError, path_);
    const char* next = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = write(fd_, next, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            abandon();
            Fail(kFileAccessError, path_);
        }
        next += written;
        left -= static_cast<std::size_t>(written);
    }
}

void OutputFile::Close() {
    if (fd_ < 0) Fail(kFileAccessError, path_);
    // On the disk before it takes the old file's place, so that a failure
    // the disk reports late (and a crash) leaves one of the two whole.
    const bool onDisk = fsync(fd_) == 0;
    const bool closed = close(fd_) == 0 || errno == EINTR;
    fd_ = -1;
    if (!onDisk || !closed || rename(temporary_.c_str(), place_.c_str()) != 0) {
        abandon();
        Fail(kFileAccessError, path_);
    }
    temporary_.clear();
}

void Kill(const fs::path& path) {
    // unlink, not remove: a directory of that name is no file to delete.
    if (unlink(path.c_str()) == 0) return;
    Fail(errno == ENOENT ? kFileNotFound : kFileAccessError, path);
}

}  // namespace korvex
