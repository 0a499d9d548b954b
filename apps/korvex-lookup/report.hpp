// What korvex-lookup writes while it runs: the progress line and each call
// sign's record in the chosen form.
#pragma once

#include <cstddef>
#include <functional>
#include <iostream>
#include <string>

#include "apps/korvex-lookup/options.hpp"
#include "apps/korvex-lookup/result.hpp"

namespace korvex::lookup {

// One line on a terminal's standard error while more than one call sign is
// searched: how far the run has come and the call sign being searched. For
// call signs from standard input the total is not known; the line shows
// from the second call sign on. It is erased before each record is written,
// so that a record on the same terminal starts on a line of its own.
class Progress {
public:
    explicit Progress(std::size_t total);  // on standard error, when that is a terminal
    Progress(std::size_t total, std::ostream& stream, bool terminal);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress() { erase(); }

    void at(std::size_t index, const std::string& callSign);
    void erase();

private:
    std::ostream& stream_;
    bool terminal_;
    std::size_t total_;
    bool shown_ = false;
};

// One call sign's record in the text, JSON or CSV form ("" for ADIF, which
// is written contact by contact), with the found values only when asked
// (FoundValuesOnly).
std::string Printed(const LookupResult& result, Format format, bool valuesOnly = false);

// Runs work, one call sign's search with what is made of its record, and
// tells whether it ran to its end. Memory that runs out on the way (a record
// too large for what is left) ends only the work: that is said on err, the
// progress line erased first, and the run can go on with the next call
// sign.
bool WithMemoryFor(const std::string& callSign, Progress& progress, std::ostream& err,
                   const std::function<void()>& work);

}  // namespace korvex::lookup
