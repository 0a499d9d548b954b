// Where a file named by a path is written: the directory that holds it,
// held open, and its name there, found by following the path's symbolic
// links one by one, so that each is judged before it is followed and
// nothing can swap a directory on the way once it has been judged.
//
// Every symbolic link on the way, to a directory or at the name, is
// followed only when it belongs to the user or to root: the user's own (a
// settings file kept as a link by a dotfiles manager) and the system's
// (/bin on a merged /usr, /dev/stdout). A link of anyone else, as one
// planted in a directory that others can write (/tmp), is never followed:
// on the way to the name it stops the write (EACCES), and at the name it is
// no way to another file but the place itself, which a file written there
// replaces. This is stricter than the kernel's protected_symlinks, which
// follows a link in a sticky world-writable directory also when it belongs
// to the directory's owner, and nothing elsewhere: here it holds in every
// directory, whatever the system's settings. Links in /proc are followed by
// the system, which knows the open file each of them stands for
// (/dev/stdout leads to /proc/self/fd/1, whose text "pipe:[...]" is no
// path).
#pragma once

#include <filesystem>
#include <string>

#include "files/unique_fd.hpp"

namespace korvex {

// The most symbolic links followed from one path, as the system follows at
// most in one path.
inline constexpr int kMostLinksFollowed = 40;

struct WritePlace {
    UniqueFd directory;  // opened with O_PATH
    std::string name;    // one name in it, never "." or ".."
    // The name is a link of /proc that stands for a file the process holds
    // open (/proc/self/fd/1): it is opened as the link, never replaced.
    bool heldOpen = false;
};

// The place of a write to path. With makeDirectories the directories
// missing on the way are made, readable by their owner only. Throws
// FileError: a path that names a directory (EISDIR), a directory missing on
// the way (ENOENT), a link of another user on the way (EACCES), more than
// kMostLinksFollowed links (ELOOP), a link that cannot be read.
WritePlace FindWritePlace(const std::filesystem::path& path, bool makeDirectories);

}  // namespace korvex
