// The command line of korvex-lookup.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvex::lookup {

enum class Format { Text, Json, Csv };

struct Options {
    std::optional<std::string> sitesFile;
    Format format = Format::Text;
    bool paste = false;
    bool help = false;
    std::vector<std::string> callSigns;  // as given, UTF-8
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

Options ParseOptions(const std::vector<std::string>& args);

extern const char* const kUsage;

}  // namespace korvex::lookup
