// korvex-lookup --follow: the DX calls that a digital-mode program sends
// are searched as they settle, each record printed when its search ends,
// until SIGINT, SIGTERM or SIGHUP.
#pragma once

#include <iosfwd>

#include "apps/korvex-lookup/lookup.hpp"
#include "apps/korvex-lookup/options.hpp"
#include "apps/korvex-lookup/pacing.hpp"

namespace korvex::lookup {

// Listens on options.follow and searches what settles there through paced
// (which searches in lookup). Returns the exit status: 0 when ended by a
// signal, 1 when a record could not be made for want of memory, 2 when
// nothing can be heard on the address.
int FollowRun(const Options& options, Lookup& lookup, PacedLookup& paced, std::ostream& out, std::ostream& err);

}  // namespace korvex::lookup
