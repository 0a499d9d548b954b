#pragma once

#include "engine/text.hpp"

namespace korvex {

// A query or form value percent-encoded after RFC 3986, byte by byte: the
// unreserved characters (letters, digits, "-", ".", "_", "~") pass, every
// other byte becomes "%" and two upper-case hex digits (a blank is %20, é in
// Windows-1252 is %E9).
Text PercentEncode(const Text& value);

}  // namespace korvex
