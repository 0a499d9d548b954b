// korvex-lookup over a logbook: the contacts of an ADIF file, each distinct
// call sign searched once, and the logbook written back with what was found.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "apps/korvex-lookup/options.hpp"
#include "apps/korvex-lookup/pacing.hpp"
#include "apps/korvex-lookup/report.hpp"
#include "apps/korvex-lookup/result.hpp"
#include "files/unique_fd.hpp"

namespace korvex::lookup {

using SearchFunction = std::function<LookupResult(const std::string& callSign)>;

struct LogbookRun {
    Format format = Format::Text;
    bool overwrite = false;
    bool paste = false;            // call signs are pasted, so their case counts
    std::string inputName;         // how messages name the input
    std::string createdTimestamp;  // "YYYYMMDD HHMMSS", UTC, for the ADIF header
    Charset charset = Charset::Ascii;
    AddressLines address = AddressLines::One;
    bool valuesOnly = false;  // text, JSON, CSV: the found values only
};

// Reads the logbook and searches each distinct call sign that the search
// takes (SearchTakes) once, in the order of its first contact: the base call sign of
// the contact's CALL, upper-cased unless call signs are pasted. Writes to
// out every readable contact in input order (ADI, ADX), or the record of
// each call sign as its search ends (text, JSON, CSV); a message per
// skipped contact to err, and one when the file counts its lengths in
// characters, or holds no contact. out is flushed before each search. Returns the
// exit status: 1 when a contact was skipped, otherwise 0; what out throws
// comes through.
int ProcessLogbook(std::istream& in, const LogbookRun& run, const SearchFunction& search, Progress& progress,
                   std::ostream& out, std::ostream& err);

// The logbook named with --adif: a file, or standard input for "-".
class Logbook {
public:
    // Throws UsageError, with the system's reason, when the file cannot be
    // read.
    explicit Logbook(const std::string& path);

    // Searches the logbook's call signs, with the progress line counting
    // them when the logbook is a file, and writes to out. A read that fails
    // throws ReadFailure.
    int run(const Options& options, PacedLookup& lookup, std::ostream& out);

private:
    std::string path_;
    UniqueFd file_;  // none for standard input
};

}  // namespace korvex::lookup
