// The hosts of the outside web sites and the transfer time-out, read from
// sites.ini in the program directory:
//
//   [SITES]
//   EZAT=host[:port]          licence registry
//   KADOLT=host[:port]        amateur database
//   SATALIAS=host[:port]      satellite-amateur alias directory
//   VERON=host[:port]         association callbook
//   TELEFOONGIDS=host[:port]  phone directory
//   VRZA=host[:port]          the VRZA association's site
//   MERVIK=host[:port]        the maker's site (news, updates)
//   [TRANSFER]
//   TIMEOUT=seconds           limit on one whole transfer
//   [CACHE]
//   HOURS=hours               how long a source's answer is kept (0: none)
//   MIB=mebibytes             how much the kept answers may take up
//
// The scheme is always http. A missing file or key gives the default; the
// default hosts lie under the reserved .invalid domain, so nothing is asked
// until the real hosts are written into the file.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ascii.hpp"

namespace korvex {

struct Sites {
    std::string ezat = "ezat.invalid";
    std::string kadolt = "kadolt.invalid";
    std::string satalias = "satalias.invalid";
    std::string veron = "veron.invalid";
    std::string telefoongids = "telefoongids.invalid";
    std::string vrza = "vrza.invalid";
    std::string mervik = "mervik.invalid";
    int timeoutSeconds = 15;
    int cacheHours = 168;
    int cacheMib = 64;
};

// A value in the file that is not a host, host:port or number of seconds.
class SitesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The settings of the file at path, or the defaults where the file or a key
// is missing. Raises SitesError naming the file and key of a malformed value.
Sites ReadSites(const std::string& path);
// The same for the text of such a file; fileName is used in messages.
Sites ParseSites(const std::string& content, const std::string& fileName);

// The keys of the sources a search asks (EZAT, KADOLT, SATALIAS, VERON,
// TELEFOONGIDS, in that order) whose host is a placeholder: a name under the
// reserved .invalid domain, as the built-in defaults are, which never
// resolves. Empty when a search asks only real hosts.
std::vector<std::string> PlaceholderSources(const Sites& sites);

// Whether text is a host name (no label empty, at most one dot at its end),
// an IPv4 address or a bracketed IPv6 address, with an optional ":port" of 1
// to 65535.
bool IsHostAndPort(const std::string& text);

// Whether host lies under the top-level domain "invalid", which RFC 6761
// reserves for names that must never resolve: asking a resolver for one is
// of no use. Letters in any case; a dot at the end (the root) is allowed.
constexpr bool NeverResolves(std::string_view host) {
    constexpr std::string_view kInvalid = "invalid";
    if (host.ends_with('.')) host.remove_suffix(1);
    if (host.size() < kInvalid.size()) return false;
    const std::string_view last = host.substr(host.size() - kInvalid.size());
    const std::string_view before = host.substr(0, host.size() - kInvalid.size());
    return EqualNoCase(last, kInvalid) && (before.empty() || before.ends_with('.'));
}

}  // namespace korvex
