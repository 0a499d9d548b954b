// Reading and writing values in the text of an ini file: "[SECTION]" lines
// and "KEY=value" entries. Section and key names compare without regard to
// case; a value runs from behind the "=" to the end of its line, with blanks
// around it removed; the first entry of a key counts. Lines that begin with
// ';' or '#' are comments.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace korvex {

// The whole content of the file at path; nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

std::optional<std::string> IniValue(const std::string& content, const std::string& section, const std::string& key);

// content with value stored under key in section, every other byte kept:
// - the key's first entry in the section gets value behind its "=" (the
//   key as written there stays);
// - a key the section lacks is added after the section's last line that is
//   not blank;
// - a section the content lacks is added at its end, with the key.
// Added lines end as the content's lines do: CR LF when it holds one,
// otherwise LF. value is written as given and must be one line.
std::string WithIniValue(const std::string& content, const std::string& section, const std::string& key,
                         const std::string& value);

}  // namespace korvex
