// Where korvex-lookup reads and writes: a file descriptor each, with every
// write checked. A write that fails throws WriteFailure with the system's
// reason, so that a full disk or a closed pipe never passes for success.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>

#include "files/file_writer.hpp"

namespace korvex::lookup {

class WriteFailure : public std::runtime_error {
public:
    WriteFailure(const std::string& what, int error);
    int error() const { return error_; }  // errno

private:
    int error_;
};

// Input that could not be read to its end (the message names it and gives
// the system's reason): the run fails as a usage error does, and an output
// file is left as it was.
class ReadFailure : public std::runtime_error {
public:
    ReadFailure(const std::string& what, int error);
};

// Reads a file descriptor through a buffer of its own. Before it waits for
// more input it calls beforeWaiting (the output is flushed there, so that a
// program that writes one contact and waits for it gets it). A read that
// fails throws ReadFailure with failed ("logboek niet te lezen: FILE") and
// the system's reason, so that it never passes for the end of the input;
// an istream on it should have exceptions(badbit) set.
class InputFile : public std::streambuf {
public:
    InputFile(int fd, std::string failed, std::function<void()> beforeWaiting = {});

protected:
    int_type underflow() override;

private:
    int fd_;
    std::string failed_;
    std::function<void()> beforeWaiting_;
    char buffer_[1 << 16];
};

// Writes a file descriptor through a buffer of its own; every write(2)
// checked, its failure thrown as WriteFailure (name: how the message names
// the output). An ostream on it should have exceptions(badbit) set, so that
// the failure comes through as it was thrown. The descriptor stays the
// caller's.
class OutputBuffer : public std::streambuf {
public:
    OutputBuffer(int fd, std::string name);
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    void writeAll(const char* text, std::size_t size);
    void drain();

    int fd_;
    std::string name_;
    char buffer_[1 << 16];
};

// The output of a run: standard output, or with -o FILE the file, replaced
// whole by FileWriter (files/file_writer.hpp) once everything is written. A
// run that fails or is ended by a signal (SIGINT, SIGTERM, SIGHUP) leaves
// FILE as it was and removes the temporary file. A FILE that is there and
// is no regular file (a device, a named pipe, /dev/stdout) is written
// straight through instead, never replaced. A FILE that the user may not
// write fails, as the shell's > would.
class Output {
public:
    explicit Output(const std::optional<std::string>& file);  // throws WriteFailure
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    std::ostream& stream() { return stream_; }
    void commit();  // throws WriteFailure

private:
    std::string name_;  // of the output, in messages
    std::unique_ptr<FileWriter> file_;
    std::unique_ptr<OutputBuffer> buffer_;
    std::ostream stream_;
};

// Whether two paths name one file (the same device and inode); false when
// either does not exist. "-" is standard input.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace korvex::lookup
