// Reading values out of the text of an ini file: "[SECTION]" lines and
// "KEY=value" entries. Section and key names compare without regard to
// case; a value runs from behind the "=" to the end of its line, with blanks
// around it removed; the first entry of a key counts.
#pragma once

#include <optional>
#include <string>

namespace korvex {

std::optional<std::string> IniValue(const std::string& content, const std::string& section,
                                    const std::string& key);

}  // namespace korvex
