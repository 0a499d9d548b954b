#include "files/file_writer.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>

#include "files/file_error.hpp"

namespace korvex {

namespace {

namespace fs = std::filesystem;

// Names tried for the temporary file before giving up.
constexpr int kTemporaryNameTries = 100;
// The bytes of a name that its temporary file's name holds: the rest of
// NAME_MAX goes to the dots, ".korvex-" and six letters.
constexpr int kLongestNameInTemporary = NAME_MAX - 15;

std::string RandomLetters(std::size_t count) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string letters(count, ' ');
    for (char& c : letters) c = kLetters[pick(random)];
    return letters;
}

// The temporary file that the ending signals remove, for their handler: a
// descriptor and a fixed buffer, so that the handler only reads them.
volatile sig_atomic_t gSignalledDirectory = -1;
char gSignalledName[NAME_MAX + 1] = {};
const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction gBefore[std::size(kEndingSignals)] = {};

void RemoveTemporaryAndEnd(int signal) {
    const int directory = gSignalledDirectory;
    if (directory >= 0) unlinkat(directory, gSignalledName, 0);
    raise(signal);  // the handler was reset: the signal ends the program as it would have
}

bool RemoveOnSignals(int directory, const std::string& name) {
    if (gSignalledDirectory >= 0 || name.size() >= sizeof gSignalledName) return false;
    std::memcpy(gSignalledName, name.c_str(), name.size() + 1);
    gSignalledDirectory = directory;
    struct sigaction action {};
    action.sa_handler = RemoveTemporaryAndEnd;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
        // A signal that was ignored when the program started stays ignored.
        if (sigaction(kEndingSignals[i], nullptr, &gBefore[i]) != 0 || gBefore[i].sa_handler == SIG_IGN) continue;
        sigaction(kEndingSignals[i], &action, nullptr);
    }
    return true;
}

void ForgetOnSignals() {
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
        struct sigaction now {};
        if (sigaction(kEndingSignals[i], nullptr, &now) == 0 && now.sa_handler == RemoveTemporaryAndEnd) {
            sigaction(kEndingSignals[i], &gBefore[i], nullptr);
        }
    }
    gSignalledDirectory = -1;
}

// Whether something at the name that is no file may be written straight
// through. A named pipe of anyone else would hand the output to its reader
// (or hold the run until one comes), and a block device of anyone else is
// no output of the user's: only the user's own are written. A terminal,
// /dev/null and every other character device are written whoever owns
// them.
bool MayWriteThrough(const struct stat& found) {
    const bool pipeOrDisk = S_ISFIFO(found.st_mode) || S_ISBLK(found.st_mode);
    return !pipeOrDisk || found.st_uid == geteuid();
}

}  // namespace

FileWriter::FileWriter(const fs::path& path, const WriteRules& rules)
    : FileWriter(FindWritePlace(path, rules.makeDirectories), rules, path.string()) {}

FileWriter::FileWriter(WritePlace place, const WriteRules& rules, std::string shown)
    : place_(std::move(place)), shown_(std::move(shown)) {
    const int directory = place_.directory.get();
    struct stat old {};
    const bool there = fstatat(directory, place_.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!there && errno != ENOENT) fail(errno);
    if (rules.writeThrough && (place_.heldOpen || (there && !S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)))) {
        openThrough();
        return;
    }
    // A link still at the place is not followed: it is replaced.
    const bool replacesAFile = there && S_ISREG(old.st_mode);
    if (replacesAFile && faccessat(directory, place_.name.c_str(), W_OK, AT_EACCESS) != 0) fail(errno);
    createTemporary(rules.newFileMode & rules.permitted);
    // Only the user's own file passes its mode on: one of anyone else (a
    // world-writable or set-user-id file planted where root writes) is
    // replaced by a new file.
    const bool keepsTheMode = replacesAFile && old.st_uid == geteuid();
    if (keepsTheMode && fchmod(file_.get(), old.st_mode & 0777 & rules.permitted) != 0) {
        const int error = errno;
        abandon();
        fail(error);
    }
    if (rules.removeOnSignals) signalled_ = RemoveOnSignals(directory, temporary_);
}

FileWriter::~FileWriter() { abandon(); }

void FileWriter::openThrough() {
    const int directory = place_.directory.get();
    const int follow = place_.heldOpen ? 0 : AT_SYMLINK_NOFOLLOW;
    struct stat seen {};
    if (fstatat(directory, place_.name.c_str(), &seen, follow) != 0) fail(errno);
    // A descriptor that the process holds already is written whoever made
    // it (the pipe a shell of another user gives to sudo).
    if (!place_.heldOpen && !MayWriteThrough(seen)) fail(EACCES);
    // A file that the process holds open (/dev/stdout that the shell sent
    // to a file) is written behind what its > or >> left there, as the
    // descriptor it stands for would be.
    const int flags =
        O_WRONLY | O_NOCTTY | O_CLOEXEC | (S_ISREG(seen.st_mode) ? O_APPEND : 0) | (place_.heldOpen ? 0 : O_NOFOLLOW);
    file_.reset(openat(directory, place_.name.c_str(), flags));
    if (!file_) fail(errno);
    struct stat opened {};
    // What took its place between the look and the open is not written.
    if (fstat(file_.get(), &opened) != 0 || opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino) {
        file_.reset();
        fail(EAGAIN);
    }
}

void FileWriter::createTemporary(mode_t mode) {
    for (int tries = 0; tries < kTemporaryNameTries; ++tries) {
        // ".NAME.korvex-" and six letters, NAME cut where the whole would
        // be longer than a directory takes.
        char name[NAME_MAX + 1];
        std::snprintf(name, sizeof name, ".%.*s.korvex-%s", kLongestNameInTemporary, place_.name.c_str(),
                      RandomLetters(6).c_str());
        UniqueFd created(
            openat(place_.directory.get(), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (created) {
            file_ = std::move(created);
            temporary_ = name;
            return;
        }
        if (errno != EEXIST) fail(errno);
    }
    fail(EEXIST);
}

void FileWriter::abandon() {
    file_.reset();
    if (!temporary_.empty()) unlinkat(place_.directory.get(), temporary_.c_str(), 0);
    temporary_.clear();
    if (signalled_) ForgetOnSignals();
    signalled_ = false;
}

void FileWriter::fail(int error) const { throw FileError(error, shown_); }

void FileWriter::write(std::string_view bytes) {
    if (!file_) fail(EBADF);
    if (const int error = WriteAll(file_.get(), bytes.data(), bytes.size())) {
        abandon();
        fail(error);
    }
}

void FileWriter::commit() {
    if (!file_) fail(EBADF);
    if (temporary_.empty()) {
        if (!file_.close()) fail(errno);
        return;
    }
    // On the disk before it takes the old file's place, so that a failure
    // the disk reports late (and a crash) leaves one of the two whole. A
    // file system that cannot sync a file (EINVAL) has nothing more to give.
    int error = fsync(file_.get()) == 0 || errno == EINVAL ? 0 : errno;
    if (!file_.close() && error == 0) error = errno;
    if (error == 0 &&
        renameat(place_.directory.get(), temporary_.c_str(), place_.directory.get(), place_.name.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        abandon();
        fail(error);
    }
    temporary_.clear();
    if (signalled_) ForgetOnSignals();
    signalled_ = false;
}

int WriteAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        if (written == 0) return ENOSPC;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

}  // namespace korvex
