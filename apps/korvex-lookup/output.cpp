/*
 * Moves bytes between file descriptors and C++ streams, and puts a finished result in place of an
 * older file in one step. Text written to Output's stream collects in an OutputFile buffer and
 * goes to the descriptor when that is full, flushed or closed. For a regular or new file the
 * descriptor is a temporary one, which commit renames; without a commit the destructor removes it,
 * and on an ending signal the handler does. The handler knows the path only through gTemporary, so
 * one replaceable output at a time can be covered.
 */
#include "apps/korvex-lookup/output.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

namespace korvex::lookup {

namespace {

namespace fs = std::filesystem;

// The temporary file of -o while it is being written, for the signal
// handler: a fixed buffer, so that the handler only reads it.
char gTemporary[PATH_MAX] = {};

const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Runs inside a signal handler, so it keeps to unlink and raise, which POSIX allows there.
void RemoveTemporaryAndEnd(int signal) {
    if (gTemporary[0] != '\0') unlink(gTemporary);
    raise(signal);  // the handler was reset: the signal ends the program as it would have
}

// The path is copied before the handlers are set, so a signal never finds a half-written name.
void RemoveTemporaryOnSignals(const std::string& path) {
    if (path.size() >= sizeof gTemporary) return;
    std::memcpy(gTemporary, path.c_str(), path.size() + 1);
    struct sigaction action {};
    action.sa_handler = RemoveTemporaryAndEnd;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int s : kEndingSignals) {
        struct sigaction before {};
        // A signal that was ignored when the program started stays ignored.
        if (sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(s, &action, nullptr);
    }
}

// Undoes the above in reverse order: handlers first, then the path. Only signals that still have
// this handler go back to the default, so an ignored one stays ignored.
void ForgetTemporary() {
    for (const int s : kEndingSignals) {
        struct sigaction now {};
        if (sigaction(s, nullptr, &now) == 0 && now.sa_handler == RemoveTemporaryAndEnd) signal(s, SIG_DFL);
    }
    gTemporary[0] = '\0';
}

// The mode a new file gets from the umask.
mode_t NewFileMode() {
    // umask can only be read by setting it, so it is put back at once. A mask of 022 gives 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

WriteFailure::WriteFailure(const std::string& what, int error)
    : std::runtime_error(what + ": " + std::strerror(error)), error_(error) {}

InputFile::InputFile(int fd, std::function<void()> beforeWaiting) : fd_(fd), beforeWaiting_(std::move(beforeWaiting)) {}

// Called when the buffer is used up, and for the first read, since the constructor sets no get
// area. A read interrupted by a signal is tried again.
InputFile::int_type InputFile::underflow() {
    if (beforeWaiting_) beforeWaiting_();
    ssize_t got;
    do {
        got = ::read(fd_, buffer_, sizeof buffer_);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return traits_type::eof();
    setg(buffer_, buffer_, buffer_ + got);
    return traits_type::to_int_type(buffer_[0]);
}

OutputFile::OutputFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {
    setp(buffer_, buffer_ + sizeof buffer_);
}

// Closes without draining: text still buffered is dropped unless close or a flush came first. The
// standard descriptors 0 to 2 stay open, as does the -1 that close leaves behind.
OutputFile::~OutputFile() {
    if (fd_ > STDERR_FILENO) ::close(fd_);
}

void OutputFile::writeAll(const char* text, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd_, text, size);
        if (written < 0 && errno == EINTR) continue;
        // A write of 0 bytes sets no errno; it is reported as a full disk instead of looping
        // forever.
        if (written <= 0) throw WriteFailure("schrijven naar " + name_ + " mislukt", written < 0 ? errno : ENOSPC);
        text += written;
        size -= static_cast<std::size_t>(written);
    }
}

// What is buffered to the descriptor; the buffer is empty afterwards, also
// when the write failed.
void OutputFile::drain() {
    // Counted before setp, which moves pptr back to the start.
    const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
    setp(buffer_, buffer_ + sizeof buffer_);
    writeAll(buffer_, size);
}

OutputFile::int_type OutputFile::overflow(int_type c) {
    drain();
    // Called with eof there is no character to store, and the answer must be something other than
    // eof to mean success.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

// Text that does not fit goes out after what was buffered, which keeps the order. A piece of 65536
// bytes or more then skips the buffer; a smaller one starts it afresh.
std::streamsize OutputFile::xsputn(const char* text, std::streamsize count) {
    const auto size = static_cast<std::size_t>(count);
    if (size <= static_cast<std::size_t>(epptr() - pptr())) {
        std::memcpy(pptr(), text, size);
        pbump(static_cast<int>(size));
        return count;
    }
    drain();
    if (size >= sizeof buffer_) {
        writeAll(text, size);
    } else {
        std::memcpy(pptr(), text, size);
        pbump(static_cast<int>(size));
    }
    return count;
}

int OutputFile::sync() {
    drain();
    return 0;
}

void OutputFile::close(bool durable) {
    drain();
    if (durable && fsync(fd_) != 0) throw WriteFailure("schrijven naar " + name_ + " mislukt", errno);
    const int fd = fd_;
    // Cleared before the close, so that the destructor does not close the same number again when
    // this throws.
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) throw WriteFailure("schrijven naar " + name_ + " mislukt", errno);
}

Output::Output(const std::optional<std::string>& file) : stream_(nullptr) {
    if (!file) {
        buffer_ = std::make_unique<OutputFile>(STDOUT_FILENO, "standaarduitvoer");
    } else if (struct stat named{}; stat(file->c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
        // Not a file that can be replaced (a device, a named pipe,
        // /dev/stdout): written straight through, as standard output is. A
        // directory fails here.
        const int fd = open(file->c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) throw WriteFailure("schrijven naar " + *file + " mislukt", errno);
        buffer_ = std::make_unique<OutputFile>(fd, *file);
    } else {
        // Through a symbolic link the file it names is replaced, not the link.
        std::error_code ignored;
        fs::path target = *file;
        if (fs::is_symlink(target, ignored)) target = fs::weakly_canonical(target, ignored);
        const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
        // In the same directory, because rename cannot cross file systems: log.adi gives
        // ./.log.adi.korvex-XXXXXX, whose X's mkstemp replaces in pattern itself.
        std::string pattern = (directory / ("." + target.filename().string() + ".korvex-XXXXXX")).string();
        const int fd = mkstemp(pattern.data());
        if (fd < 0) throw WriteFailure("schrijven naar " + *file + " mislukt", errno);
        file_ = target.string();
        temporary_ = pattern;
        RemoveTemporaryOnSignals(temporary_);
        struct stat existing {};
        // mkstemp makes the file readable by its owner only; it takes over the mode of the file it
        // will replace, or that of a new file.
        fchmod(fd, stat(file_.c_str(), &existing) == 0 ? existing.st_mode & 07777 : NewFileMode());
        buffer_ = std::make_unique<OutputFile>(fd, *file);
    }
    // Setting the buffer also clears the badbit that a stream without one has; exceptions set
    // before this would throw at once.
    stream_.rdbuf(buffer_.get());
    stream_.exceptions(std::ios::badbit);
}

Output::~Output() {
    if (!committed_ && !temporary_.empty()) {
        buffer_.reset();
        unlink(temporary_.c_str());
        ForgetTemporary();
    }
}

void Output::commit() {
    stream_.flush();
    if (temporary_.empty()) {
        buffer_->close(false);
    } else {
        buffer_->close(true);  // on the disk before it takes FILE's place
        if (rename(temporary_.c_str(), file_.c_str()) != 0) {
            throw WriteFailure("schrijven naar " + file_ + " mislukt", errno);
        }
        ForgetTemporary();
    }
    // Last, so that after a failed close or rename the destructor still removes the temporary
    // file.
    committed_ = true;
}

bool SameFile(const std::string& a, const std::string& b) {
    const auto status = [](const std::string& path, struct stat& s) {
        // Standard input has no path, so its open descriptor is asked; this also recognises a file
        // redirected into it.
        return path == "-" ? fstat(STDIN_FILENO, &s) == 0 : stat(path.c_str(), &s) == 0;
    };
    struct stat first {
    }, second{};
    return status(a, first) && status(b, second) && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace korvex::lookup
