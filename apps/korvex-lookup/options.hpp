// The command line of korvex-lookup.
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "follow/udp_socket.hpp"

namespace korvex::lookup {

enum class Format { Text, Json, Csv, Adif };

struct Options {
    std::optional<std::string> sitesFile;
    Format format = Format::Text;
    bool paste = false;
    bool demo = false;  // search the demo sources, started for this run
    bool help = false;
    std::vector<std::string> callSigns;               // as given, UTF-8
    std::optional<std::string> adifFile;              // a logbook to search; "-" for standard input
    bool overwrite = false;                           // found values replace those a contact holds
    std::chrono::milliseconds pause{1000};            // between searches that ask the sources
    std::optional<follow::Endpoint> follow;           // follow the digital-mode program sending there
    std::optional<std::chrono::milliseconds> settle;  // how long a DX call stands before it is searched
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

Options ParseOptions(const std::vector<std::string>& args);

extern const char* const kUsage;

}  // namespace korvex::lookup
