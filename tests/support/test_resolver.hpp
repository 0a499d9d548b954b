// The name resolver of a test program, in front of the system's: every
// getaddrinfo call of the program comes here once the program exports the
// symbol (korvex_test_resolver in tests/support/CMakeLists.txt), libcurl's
// resolver threads' included.
//
// Every name asked is written down. A name under ".test" (RFC 6761) is
// answered at once with 127.0.0.1, one under "stalled.test" after
// kStalledResolveMs as not found, one under ".invalid" at once as not found
// (as a resolver answers it, without asking one); every other name is the
// system's to resolve.
#pragma once

#include <string>
#include <vector>

namespace korvex::testing {

inline constexpr int kStalledResolveMs = 1000;

// The names asked since the program started, in order.
std::vector<std::string> NamesResolved();

// How many of them lie under the domain (with or without a dot at its end,
// in any case): "invalid" counts "ezat.invalid" and "INVALID.".
int NamesResolvedUnder(const std::string& domain);

}  // namespace korvex::testing
