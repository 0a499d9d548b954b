// Every file the programs write is replaced whole, by one writer: its bytes
// go to a new temporary file beside it (".NAME.korvex-" and six letters,
// made with O_EXCL, so that nothing that was there, a link included, is
// opened), which is put on the disk and then renamed onto the name. A write
// that fails or is never committed leaves the old file as it was (a missing
// one missing) and removes the temporary file.
//
// The place is found as FindWritePlace finds it (write_place.hpp): of the
// symbolic links on the way only the user's own and the system's are
// followed. The new file keeps the permissions of the file it replaces when
// that is the user's own, never its set-id and sticky bits; otherwise it
// has those of a new file less the umask, so that a file someone else
// planted (world-writable, set-user-id) passes nothing on. A file that its
// permissions keep from being written is not replaced (EACCES), as it would
// not be written in place.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "files/unique_fd.hpp"
#include "files/write_place.hpp"

namespace korvex {

// What differs between the files the programs write.
struct WriteRules {
    mode_t newFileMode = 0666;     // the permissions of a new file, less the umask
    mode_t permitted = 0777;       // the permission bits the file may have at all
    bool makeDirectories = false;  // the directories missing on the way are made, for their owner only
    // Something at the name that is no file (a device, a named pipe,
    // /dev/stdout) is opened and written straight through, never replaced:
    // a character device always, a named pipe or a block device only when
    // it is the user's own (EACCES otherwise).
    bool writeThrough = false;
    // SIGINT, SIGTERM and SIGHUP remove the temporary file before they end
    // the program (one writer at a time: while one has this, another does
    // not get it).
    bool removeOnSignals = false;
};

class FileWriter {
public:
    // Throws FileError, naming the path as given.
    FileWriter(const std::filesystem::path& path, const WriteRules& rules);
    FileWriter(WritePlace place, const WriteRules& rules, std::string shown);
    ~FileWriter();  // a writer never committed leaves the old file as it was
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // The descriptor written, for a buffer that writes it itself.
    int fd() const { return file_.get(); }

    // Writes the bytes as they are. A write that fails abandons the file.
    void write(std::string_view bytes);
    // Puts what was written on the disk and in the place of the old file
    // (a file written straight through is closed).
    void commit();

private:
    void openThrough();
    void createTemporary(mode_t mode);
    void abandon();
    [[noreturn]] void fail(int error) const;

    WritePlace place_;
    std::string shown_;
    UniqueFd file_;
    std::string temporary_;  // its name beside the place; empty when there is none
    bool signalled_ = false;
};

// Writes all size bytes to fd, again after an interruption. Gives 0, or the
// errno of the write that failed (ENOSPC for one that wrote nothing).
int WriteAll(int fd, const char* bytes, std::size_t size);

}  // namespace korvex
