// A file that could not be reached, read or written: the system's error
// number, with the path as the caller named it.
#pragma once

#include <string>
#include <system_error>

namespace korvex {

class FileError : public std::system_error {
public:
    FileError(int error, const std::string& path) : std::system_error(error, std::generic_category(), path) {}
    int error() const { return code().value(); }  // errno
};

}  // namespace korvex
