// korvex-lookup over a logbook: the contacts of an ADIF file, each distinct
// call sign searched once, and the logbook written back with what was found.
#pragma once

#include <cstddef>
#include <fstream>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apps/korvex-lookup/options.hpp"
#include "apps/korvex-lookup/pacing.hpp"
#include "apps/korvex-lookup/report.hpp"
#include "apps/korvex-lookup/result.hpp"

namespace korvex::lookup {

// The values a search found, as ADIF fields in the order they are added:
// NAME, ADDRESS, QTH, EMAIL, WEB, then the APP_KORVEX_ fields. Texts are
// UTF-8; empty values and the status texts that the sources write into the
// window's fields are left out.
std::vector<std::pair<std::string, std::string>> FoundFields(const LookupResult& result);

using SearchFunction = std::function<LookupResult(const std::string& callSign)>;

struct LogbookRun {
    Format format = Format::Text;
    bool overwrite = false;
    bool paste = false;            // call signs are pasted, so their case counts
    std::string inputName;         // how messages name the input
    std::string createdTimestamp;  // "YYYYMMDD HHMMSS", UTC, for the ADIF header
};

// Reads the logbook and searches each distinct call sign once, in the order
// of its first contact: the base call sign of the contact's CALL,
// upper-cased unless call signs are pasted. Writes to out every readable contact in input order
// (ADIF), or the record of each call sign as its search ends (text, JSON,
// CSV); a message per skipped contact to err. Returns the exit status: 1
// when a contact was skipped, otherwise 0.
int ProcessLogbook(std::istream& in, const LogbookRun& run, const SearchFunction& search, Progress& progress,
                   std::ostream& out, std::ostream& err);

// The logbook named with --adif: a file, or standard input for "-".
class Logbook {
public:
    // Throws UsageError when the file cannot be read.
    explicit Logbook(const std::string& path);

    // Searches the logbook's call signs, with the progress line counting
    // them when the logbook is a file, and writes to standard output.
    int Run(const Options& options, PacedLookup& lookup);

private:
    std::string path_;
    std::ifstream file_;
};

}  // namespace korvex::lookup
