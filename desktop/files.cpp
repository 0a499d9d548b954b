#include "desktop/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/file_error.hpp"
#include "files/unique_fd.hpp"

namespace korvex {

namespace {

namespace fs = std::filesystem;

// The settings file and the export: 0644 less the umask when new.
constexpr WriteRules kDesktopFiles{.newFileMode = 0644, .makeDirectories = true};

[[noreturn]] void Fail(int number, const fs::path& path) { throw StepFailure(number, path.string()); }

}  // namespace

WritePlace PlaceToWrite(const fs::path& path) {
    try {
        return FindWritePlace(path, kDesktopFiles.makeDirectories);
    } catch (const FileError&) {
        Fail(kFileAccessError, path);
    }
}

OldFile ReadOldFile(const WritePlace& place) {
    const int directory = place.directory.get();
    struct stat found {};
    if (fstatat(directory, place.name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) return {errno != ENOENT, {}};
    // A link left at a place is another user's: it is replaced, not read.
    if (S_ISLNK(found.st_mode)) return {};
    if (!S_ISREG(found.st_mode)) return {true, std::nullopt};
    // Not through a link, nor waiting on a FIFO, should one take the file's
    // place in the meantime.
    const UniqueFd file(openat(directory, place.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) return {true, std::nullopt};
    std::string content;
    char buffer[1 << 14];
    ssize_t got = 0;
    while ((got = read(file.get(), buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0) content.append(buffer, static_cast<std::size_t>(got));
    }
    if (got != 0 || fstat(file.get(), &found) != 0 || !S_ISREG(found.st_mode)) return {true, std::nullopt};
    return {true, std::move(content)};
}

OutputFile::OutputFile(const fs::path& path) : OutputFile(PlaceToWrite(path), path) {}

OutputFile::OutputFile(WritePlace place, const fs::path& path) : path_(path) {
    try {
        file_.emplace(std::move(place), kDesktopFiles, path.string());
    } catch (const FileError&) {
        Fail(kFileAccessError, path_);
    }
}

void OutputFile::Write(const std::string& bytes) {
    try {
        file_->write(bytes);
    } catch (const FileError&) {
        Fail(kFileAccessError, path_);
    }
}

void OutputFile::Close() {
    try {
        file_->commit();
    } catch (const FileError&) {
        Fail(kFileAccessError, path_);
    }
}

void Kill(const fs::path& path) {
    // unlink, not remove: a directory of that name is no file to delete.
    if (unlink(path.c_str()) == 0) return;
    Fail(errno == ENOENT ? kFileNotFound : kFileAccessError, path);
}

}  // namespace korvex
