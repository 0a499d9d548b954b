#include "desktop/files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace korvex {

namespace {

[[noreturn]] void Fail(int number, const std::filesystem::path& path) { throw StepFailure(number, path.string()); }

// Creates each missing directory of path, owner only.
void CreateDirectories(const std::filesystem::path& directory) {
    if (directory.empty()) return;
    std::error_code error;
    if (std::filesystem::is_directory(directory, error)) return;
    CreateDirectories(directory.parent_path());
    if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) Fail(kFileAccessError, directory);
}

}  // namespace

OutputFile::OutputFile(const std::filesystem::path& path) : path_(path) {
    CreateDirectories(path.parent_path());
    stream_.open(path, std::ios::binary | std::ios::trunc);
    if (!stream_) Fail(kFileAccessError, path_);
}

void OutputFile::Write(const std::string& bytes) {
    stream_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!stream_) Fail(kFileAccessError, path_);
}

void OutputFile::Close() {
    stream_.close();
    if (!stream_) Fail(kFileAccessError, path_);
}

void Kill(const std::filesystem::path& path) {
    // unlink, not remove: a directory of that name is no file to delete.
    if (unlink(path.c_str()) == 0) return;
    Fail(errno == ENOENT ? kFileNotFound : kFileAccessError, path);
}

}  // namespace korvex
