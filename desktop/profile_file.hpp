// The two profile routines over settings files in ini form (ini_file.hpp).
// Texts are single-byte, as the file holds them; the file name is a path of
// the file system.
#pragma once

#include <string>

#include "engine/text.hpp"

namespace korvex {

// Places in buffer the value of key in section of the file, or defaultText
// when the file, the section or the key is absent (or the file cannot be
// read), cut to size - 1 characters and followed by a NUL, over the first
// characters of buffer; the rest of buffer stays as it was. Returns the
// number of characters placed, the NUL not counted. buffer holds at least
// size characters; a size below 1 places nothing.
Number GetPrivateProfileStringA(const Text& section, const Text& key, const Text& defaultText, Text& buffer,
                                Number size, const std::string& fileName);

// Stores value under key in section of the file, creating the file (and its
// directory), the section and the key where they are absent and replacing
// the value that is there; every other line stays as it was. A file that
// exists but cannot be read is left alone. The file is replaced whole, as
// OutputFile replaces it (files.hpp): a write that fails leaves it as it
// was, and of symbolic links only the user's own are followed (a link of
// anyone else is replaced, and what it leads to is not read). A failure is
// not reported.
void WritePrivateProfileStringA(const Text& section, const Text& key, const Text& value, const std::string& fileName);

}  // namespace korvex
