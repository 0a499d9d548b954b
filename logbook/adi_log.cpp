/*
 * Keeps an append-only log on one descriptor. The constructor gives an empty file its header and
 * append adds records; both go through writeWhole, which returns only after fdatasync. cutShort_
 * carries a broken write over to the next append.
 */
#include "logbook/adi_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <sstream>
#include <vector>

#include "engine/version.hpp"
#include "files/file_error.hpp"
#include "logbook/adif.hpp"
#include "logbook/writer.hpp"

namespace korvex::logbook {

namespace {

const std::string kHeaderText = std::string("Korvex ") + version::kText + ": gelogde verbindingen, aangevuld";

// The header a new log begins with: our fields only.
std::string HeaderOfNewLog() {
    std::ostringstream text;
    const std::vector<adif::Field> ours = OurHeaderFields(CreatedTimestampNow());
    WriterFor(FileFormat::Adi, text)->header(kHeaderText, HeaderFields(ours, {}));
    return text.str();
}

}  // namespace

std::string CreatedTimestampNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d %H%M%S", &utc);
    return text;
}

AdiLog::AdiLog(const std::filesystem::path& path)
    : path_(path), fd_(open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666)) {
    if (!fd_) throw FileError(errno, path.string());
    struct stat status {};
    if (fstat(fd_.get(), &status) != 0) throw FileError(errno, path.string());
    if (!S_ISREG(status.st_mode)) throw FileError(EINVAL, path.string());
    if (status.st_size == 0) writeWhole(HeaderOfNewLog());
}

void AdiLog::append(std::string_view record) {
    std::string text;
    // Joined to the record, so that one write still carries both.
    if (cutShort_) text += "\n";
    text += record;
    if (text.empty() || text.back() != '\n') text += "\n";
    writeWhole(text);
}

void AdiLog::writeWhole(std::string_view bytes) {
    // One write for the whole record; a second only for what a full disk or
    // a signal cut off.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Set even when nothing was written; the next record then merely gets an extra line
            // feed before it.
            cutShort_ = true;
            throw FileError(n < 0 ? errno : ENOSPC, path_.string());
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        // With 200 of 300 bytes written, 100 remain and the flag stands until a later pass writes
        // them.
        cutShort_ = !bytes.empty();
    }
    // A failure here leaves cutShort_ false, since every byte was handed over: appending the same
    // record again would write it twice.
    if (fdatasync(fd_.get()) != 0) throw FileError(errno, path_.string());
}

}  // namespace korvex::logbook
