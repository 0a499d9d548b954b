// Files written and deleted in one command: the export file and the
// settings file. Failures raise StepFailure with the number the file
// routines give: 53 for a file that is not there, 75 for any other failure
// to reach or write it.
//
// A file is never written in place: FileWriter (files/file_writer.hpp)
// replaces it whole, so that a write that fails (a full disk, an I/O error)
// leaves the old file as it was. A symbolic link on the way is followed
// only when it belongs to the user running the program or to root (a
// settings file kept as a link by a dotfiles manager): the file it leads to
// is replaced. A link that belongs to anyone else is never followed: at the
// name it is replaced itself, on the way it fails the write (75).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/text.hpp"
#include "files/file_writer.hpp"
#include "files/write_place.hpp"

namespace korvex {

inline constexpr int kFileNotFound = 53;
inline constexpr int kFileAccessError = 75;

// Where a write to path lands (FindWritePlace), the directories missing on
// the way made, readable by their owner only (the user's own directories
// for the program may not exist yet). Raises 75.
WritePlace PlaceToWrite(const std::filesystem::path& path);

// What a write to a place would replace.
struct OldFile {
    bool present = false;                // something that is no link of another user
    std::optional<std::string> content;  // its bytes, when it is a file that could be read
};

// The file at a place, read whole. A directory, a FIFO or a device is
// present without content, and is not opened.
OldFile ReadOldFile(const WritePlace& place);

// A file opened for writing: created, or replaced when it exists. The new
// file keeps the permissions of the user's own file it replaces (without
// set-id and sticky bits), or has 0644 less the umask. An old file that its
// permissions keep us from writing is not replaced (75).
class OutputFile {
public:
    explicit OutputFile(const std::filesystem::path& path);
    // At a place found before; path names it in the failure.
    OutputFile(WritePlace place, const std::filesystem::path& path);

    // Writes the bytes as they are.
    void Write(const std::string& bytes);
    // Puts what was written on the disk and in the place of the old file.
    void Close();

private:
    std::filesystem::path path_;      // as the caller named it, for the failure
    std::optional<FileWriter> file_;  // never closed, it leaves the old file as it was
};

// Deletes the file; a symbolic link at the name is removed itself, never
// the file it leads to.
void Kill(const std::filesystem::path& path);

}  // namespace korvex
