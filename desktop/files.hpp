// Files written and deleted in one command: the export file and the
// settings file. Failures raise StepFailure with the number the file
// routines give: 53 for a file that is not there, 75 for any other failure
// to reach or write it.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/text.hpp"

namespace korvex {

inline constexpr int kFileNotFound = 53;
inline constexpr int kFileAccessError = 75;

// A file opened for writing: created, or emptied when it exists. A
// directory on its path that is missing is created first, readable by its
// owner only (the user's own directories for the program may not exist
// yet).
class OutputFile {
public:
    explicit OutputFile(const std::filesystem::path& path);
    // Writes the bytes as they are.
    void Write(const std::string& bytes);
    void Close();

private:
    std::filesystem::path path_;
    std::ofstream stream_;
};

// Deletes the file.
void Kill(const std::filesystem::path& path);

}  // namespace korvex
