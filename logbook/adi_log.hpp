// An ADI file that logged contacts are appended to, one whole record at a
// time: made with our header when it does not exist (or is empty), never
// rewritten, each record written with one write(2) at the end of the file
// (O_APPEND: another program appending to it at the same time does not
// split it) and put on the disk before the next one comes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "files/unique_fd.hpp"

namespace korvex::logbook {

class AdiLog {
public:
    // Opens or makes the file; throws FileError, naming the path.
    explicit AdiLog(const std::filesystem::path& path);

    // Appends one record (ADI text ended by <EOR>); throws FileError. A
    // write cut short by a full disk leaves what it wrote, and the next
    // record begins on a line of its own.
    void append(std::string_view record);

    const std::filesystem::path& path() const { return path_; }

private:
    void writeWhole(std::string_view bytes);

    std::filesystem::path path_;
    UniqueFd fd_;
    bool cutShort_ = false;  // the last write did not write the whole record
};

// "YYYYMMDD HHMMSS", UTC, for an ADIF header's CREATED_TIMESTAMP.
std::string CreatedTimestampNow();

}  // namespace korvex::logbook
