/*
 * Carries the bytes of a run between file descriptors and the standard streams, turning each
 * failed system call into an exception that holds the errno text. Text written to an Output's
 * stream gathers in its OutputBuffer and reaches the descriptor when that buffer is full or
 * flushed. The descriptor is that of a FileWriter when a file was named, otherwise standard
 * output. A run has to end with commit(), which flushes first and then finishes the file or closes
 * standard output.
 */
#include "apps/korvex-lookup/output.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/file_error.hpp"

namespace korvex::lookup {

namespace {

// The -o file: a new one 0666 less the umask, as the shell's > makes it.
constexpr WriteRules kOutputFile{.newFileMode = 0666, .writeThrough = true, .removeOnSignals = true};

}  // namespace

WriteFailure::WriteFailure(const std::string& what, int error)
    : std::runtime_error(what + ": " + std::strerror(error)), error_(error) {}

InputFile::InputFile(int fd, std::string failed, std::function<void()> beforeWaiting)
    : fd_(fd), failed_(std::move(failed)), beforeWaiting_(std::move(beforeWaiting)) {}

InputFile::int_type InputFile::underflow() {
    // Runs before each read, the one that finds the end of the input included, but not while bytes
    // of the previous read are left.
    if (beforeWaiting_) beforeWaiting_();
    ssize_t got;
    do {
        got = ::read(fd_, buffer_, sizeof buffer_);
    } while (got < 0 && errno == EINTR);
    if (got < 0) throw ReadFailure(failed_, errno);
    if (got == 0) return traits_type::eof();
    setg(buffer_, buffer_, buffer_ + got);
    return traits_type::to_int_type(buffer_[0]);
}

ReadFailure::ReadFailure(const std::string& what, int error) : std::runtime_error(what + ": " + std::strerror(error)) {}

OutputBuffer::OutputBuffer(int fd, std::string name) : fd_(fd), name_(std::move(name)) {
    setp(buffer_, buffer_ + sizeof buffer_);
}

void OutputBuffer::writeAll(const char* text, std::size_t size) {
    if (const int error = WriteAll(fd_, text, size)) throw WriteFailure("schrijven naar " + name_ + " mislukt", error);
}

// What is buffered to the descriptor; the buffer is empty afterwards, also
// when the write failed.
void OutputBuffer::drain() {
    // The size is taken before setp, which moves pptr back to the start. The bytes themselves stay
    // in buffer_ for writeAll.
    const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
    setp(buffer_, buffer_ + sizeof buffer_);
    writeAll(buffer_, size);
}

OutputBuffer::int_type OutputBuffer::overflow(int_type c) {
    drain();
    // A call with eof only asks for room, and eof as the answer would mean failure, hence not_eof.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize OutputBuffer::xsputn(const char* text, std::streamsize count) {
    const auto size = static_cast<std::size_t>(count);
    if (size <= static_cast<std::size_t>(epptr() - pptr())) {
        std::memcpy(pptr(), text, size);
        pbump(static_cast<int>(size));
        return count;
    }
    drain();
    // The older bytes are out by now, so the order holds. With 65,000 bytes buffered, 536 are
    // free: a text of 1,000 drains those and is then buffered, one of 70,000 goes straight to the
    // descriptor.
    if (size >= sizeof buffer_) {
        writeAll(text, size);
    } else {
        std::memcpy(pptr(), text, size);
        pbump(static_cast<int>(size));
    }
    return count;
}

int OutputBuffer::sync() {
    drain();
    return 0;
}

Output::Output(const std::optional<std::string>& file) : name_(file.value_or("standaarduitvoer")), stream_(nullptr) {
    if (file) {
        try {
            file_ = std::make_unique<FileWriter>(*file, kOutputFile);
        } catch (const FileError& failure) {
            throw WriteFailure("schrijven naar " + name_ + " mislukt", failure.error());
        }
    }
    buffer_ = std::make_unique<OutputBuffer>(file_ ? file_->fd() : STDOUT_FILENO, name_);
    stream_.rdbuf(buffer_.get());
    // Only after rdbuf, which clears the badbit that a stream without a buffer starts with; set
    // earlier, this would throw at once.
    stream_.exceptions(std::ios::badbit);
}

Output::~Output() = default;  // FILE not committed stays as it was

void Output::commit() {
    // Before the commit, or the last buffered bytes would be missing from the file.
    stream_.flush();
    try {
        if (file_) {
            file_->commit();
        } else if (close(STDOUT_FILENO) != 0 && errno != EINTR) {
            throw FileError(errno, name_);
        }
    } catch (const FileError& failure) {
        throw WriteFailure("schrijven naar " + name_ + " mislukt", failure.error());
    }
}

bool SameFile(const std::string& a, const std::string& b) {
    const auto status = [](const std::string& path, struct stat& s) {
        return path == "-" ? fstat(STDIN_FILENO, &s) == 0 : stat(path.c_str(), &s) == 0;
    };
    struct stat first {
    }, second{};
    // stat follows symbolic links, so a link and its target count as one file.
    return status(a, first) && status(b, second) && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace korvex::lookup
