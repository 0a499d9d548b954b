// korvex-lookup with call signs: each argument searched in turn, and the
// lines of standard input for "-" (or no argument at all), each record
// printed as its search ends.
#pragma once

#include <iosfwd>

#include "apps/korvex-lookup/options.hpp"
#include "apps/korvex-lookup/pacing.hpp"

namespace korvex::lookup {

// Searches options.callSigns through lookup and writes each record to out,
// with the progress line on a terminal's standard error, and a line there
// for a call sign that the search box cuts. Returns the exit status: 1 when
// a record could not be made for want of memory, otherwise 0; what out
// throws comes through, and ReadFailure when standard input could not be
// read to its end.
int SearchCallSigns(const Options& options, PacedLookup& lookup, std::ostream& out);

}  // namespace korvex::lookup
