// The command line of korvex-lookup.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "follow/forwarder.hpp"
#include "follow/udp_socket.hpp"
#include "logbook/style.hpp"

namespace korvex::lookup {

enum class Format { Text, Json, Csv, Adif, Adx };

// How found texts are written into a logbook (--charset, --address).
using logbook::AddressLines;
using logbook::Charset;

// What --cache asks of the page cache: how the searches use it, or to
// clear it.
enum class CacheChoice { Off, Use, Refresh, Clear };

struct Options {
    std::optional<std::string> sitesFile;
    Format format = Format::Text;
    bool valuesOnly = false;  // text, JSON and CSV without status texts
    bool paste = false;
    bool demo = false;  // search the demo sources, started for this run
    bool help = false;
    bool version = false;
    std::vector<std::string> callSigns;     // as given, UTF-8; "-" for the lines of standard input
    std::optional<std::string> adifFile;    // a logbook to search; "-" for standard input
    bool overwrite = false;                 // found values replace those a contact holds
    std::chrono::milliseconds pause{1000};  // between searches that ask the sources
    Charset charset = Charset::Ascii;
    AddressLines address = AddressLines::One;
    std::optional<std::string> outputFile;            // -o: written there in place of standard output
    std::optional<follow::Endpoint> follow;           // follow the digital-mode program sending there
    std::optional<std::chrono::milliseconds> settle;  // how long a DX call stands before it is searched
    follow::ForwardSetting forward;                   // --forward, --log and --charset while following
    std::optional<CacheChoice> cache;                 // --cache; without it, as the kind of run says
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

Options ParseOptions(const std::vector<std::string>& args);

extern const char* const kUsage;
// The line that ends the usage: the sites.ini read without --sites (that of
// the user for an installed tool, the one beside it for any other copy).
std::string SitesFileLine(const std::filesystem::path& sitesFile);
// "korvex-lookup 1.0.22" and a line end.
std::string VersionText();

// Whether the format writes a logbook back (ADI or ADX).
bool IsLogbookFormat(Format format);

}  // namespace korvex::lookup
