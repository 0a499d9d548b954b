// Files written and deleted in one command: the export file and the
// settings file. Failures raise StepFailure with the number the file
// routines give: 53 for a file that is not there, 75 for any other failure
// to reach or write it.
//
// A file is never written in place. Its bytes go to a new temporary file in
// the same directory, which takes the file's name only once it is whole and
// on the disk; a write that fails (a full disk, an I/O error) leaves the old
// file as it was and removes the temporary one. A symbolic link at the name
// is followed only when it belongs to the user running the program (a
// settings file kept as a link by a dotfiles manager): the file it leads to
// is replaced. A link that belongs to anyone else is replaced itself, never
// followed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/text.hpp"

namespace korvex {

inline constexpr int kFileNotFound = 53;
inline constexpr int kFileAccessError = 75;

// The most symbolic links of the user's own followed from one name, as the
// system follows at most in one path.
inline constexpr int kMostLinksFollowed = 40;

// Where a write to path lands: path itself, or the end of the chain of the
// user's own symbolic links that starts there (a name that holds no link, or
// a link of another user). Raises 75 for a chain longer than
// kMostLinksFollowed (a loop) or a link that cannot be read.
std::filesystem::path WritePlace(const std::filesystem::path& path);

// What a write to a place would replace.
struct OldFile {
    bool present = false;                // something that is no link of another user
    std::optional<std::string> content;  // its bytes, when it is a file that could be read
};

// The file at a place as WritePlace gives it, read whole. A directory, a
// FIFO or a device is present without content, and is not opened.
OldFile ReadOldFile(const std::filesystem::path& place);

// A file opened for writing: created, or replaced when it exists, at
// WritePlace(path). A directory on its path that is missing is created
// first, readable by its owner only (the user's own directories for the
// program may not exist yet). The new file keeps the permissions of the
// file it replaces, or has 0644 less the umask. An old file that its
// permissions keep us from writing is not replaced (75).
class OutputFile {
public:
    explicit OutputFile(const std::filesystem::path& path);
    ~OutputFile();  // a file never closed leaves the old one as it was
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Writes the bytes as they are.
    void Write(const std::string& bytes);
    // Puts what was written on the disk and in the place of the old file.
    void Close();

private:
    void abandon();

    std::filesystem::path path_;  // as the caller named it, for the failure
    std::filesystem::path place_;
    std::filesystem::path temporary_;
    int fd_ = -1;
};

// Deletes the file; a symbolic link at the name is removed itself, never
// the file it leads to.
void Kill(const std::filesystem::path& path);

}  // namespace korvex
