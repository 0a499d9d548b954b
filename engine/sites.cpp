/*
 * Turns the text of the settings file into a Sites value that starts from the defaults. Two tables
 * tie each key to a member; a key that is present is checked before it is stored, and the first
 * malformed value throws, so no caller receives half-read settings. PlaceholderSources then works
 * on such a value to tell which searched hosts cannot resolve.
 */
#include "engine/sites.hpp"

#include <cctype>
#include <string_view>
#include <utility>

#include "engine/ascii.hpp"
#include "engine/ini_file.hpp"

namespace korvex {

namespace {

bool IsPort(const std::string& text) {
    // At most five digits keep std::stoi within int and from throwing; the range test then refuses
    // 0 and 65536 to 99999.
    if (text.empty() || text.size() > 5) return false;
    for (const char c : text) {
        if (!IsDigit(c)) return false;
    }
    const int port = std::stoi(text);
    return port >= 1 && port <= 65535;
}

// Labels of letters, digits and hyphens between dots, none of them empty
// (no dot at the start, no two in a row), and at most one dot at the end,
// which names the root: "ezat.invalid.." is no host.
bool IsHostName(std::string_view text) {
    // Only one dot is taken off, so of two at the end one stays and leaves the last label empty,
    // which the return refuses. The limit of 253 counts without that dot.
    if (text.ends_with('.')) text.remove_suffix(1);
    if (text.empty() || text.size() > 253 || text.front() == '-') return false;
    std::size_t label = 0;
    for (const char c : text) {
        if (c == '.') {
            if (label == 0) return false;
            label = 0;
        } else if (IsLetter(c) || IsDigit(c) || c == '-') {
            ++label;
        } else {
            return false;
        }
    }
    return label > 0;
}

// Looks at the brackets and at which characters stand between them, not at how the groups are laid
// out. The shortest text that passes has two characters inside, such as "[::]".
bool IsBracketedIPv6(const std::string& text) {
    if (text.size() < 4 || text.front() != '[' || text.back() != ']') return false;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        const char c = text[i];
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    }
    return true;
}

}  // namespace

bool IsHostAndPort(const std::string& text) {
    std::string host = text;
    const auto colon = text.rfind(':');
    // A colon with a "]" behind it belongs to the address, not to a port: "[::1]" stays whole,
    // while "[::1]:80" is split at its last colon into "[::1]" and "80".
    if (colon != std::string::npos && text.find(']', colon) == std::string::npos) {
        if (!IsPort(text.substr(colon + 1))) return false;
        host = text.substr(0, colon);
    }
    // An IPv4 address passes as a host name, since labels may consist of digits alone.
    return IsHostName(host) || IsBracketedIPv6(host);
}

Sites ParseSites(const std::string& content, const std::string& fileName) {
    Sites sites;
    const struct {
        const char* key;
        std::string Sites::*host;
    } hosts[] = {
        {"EZAT", &Sites::ezat},
        {"KADOLT", &Sites::kadolt},
        {"SATALIAS", &Sites::satalias},
        {"VERON", &Sites::veron},
        {"TELEFOONGIDS", &Sites::telefoongids},
        {"VRZA", &Sites::vrza},
        {"MERVIK", &Sites::mervik},
    };
    for (const auto& [key, host] : hosts) {
        const auto value = IniValue(content, "SITES", key);
        // A missing key keeps the default that Sites was built with.
        if (!value) continue;
        if (!IsHostAndPort(*value)) {
            throw SitesError(fileName + ": [SITES] " + key + "=" + *value + " is geen host of host:poort");
        }
        sites.*host = *value;
    }
    // Both bounds are inclusive. HOURS alone may be 0.
    const struct {
        const char* section;
        const char* key;
        int Sites::*number;
        int least, most;
        const char* unit;
    } numbers[] = {
        {"TRANSFER", "TIMEOUT", &Sites::timeoutSeconds, 1, 3600, "seconden"},
        {"CACHE", "HOURS", &Sites::cacheHours, 0, 8760, "uren"},
        {"CACHE", "MIB", &Sites::cacheMib, 1, 4096, "MiB"},
    };
    for (const auto& [section, key, number, least, most, unit] : numbers) {
        const auto value = IniValue(content, section, key);
        if (!value) continue;
        // Digits only, and at most four, so std::stoi cannot throw. Anything else becomes -1,
        // which lies below every least value and so ends in the same error as a number out of
        // range.
        const bool digits =
            !value->empty() && value->size() <= 4 && value->find_first_not_of("0123456789") == std::string::npos;
        const int parsed = digits ? std::stoi(*value) : -1;
        if (parsed < least || parsed > most) {
            throw SitesError(fileName + ": [" + section + "] " + key + "=" + *value + " is geen aantal " + unit +
                             " van " + std::to_string(least) + " tot " + std::to_string(most));
        }
        sites.*number = parsed;
    }
    return sites;
}

std::vector<std::string> PlaceholderSources(const Sites& sites) {
    const auto placeholder = [](const std::string& hostAndPort) {
        // Cuts off the port: "ezat.invalid:8080" gives "ezat.invalid". Without a colon rfind
        // returns npos and the whole text is kept.
        return NeverResolves(std::string_view(hostAndPort).substr(0, hostAndPort.rfind(':')));
    };
    std::vector<std::string> keys;
    for (const auto& [key, host] : {std::pair<const char*, const std::string&>{"EZAT", sites.ezat},
                                    {"KADOLT", sites.kadolt},
                                    {"SATALIAS", sites.satalias},
                                    {"VERON", sites.veron},
                                    {"TELEFOONGIDS", sites.telefoongids}}) {
        if (placeholder(host)) keys.emplace_back(key);
    }
    return keys;
}

Sites ReadSites(const std::string& path) {
    const auto content = ReadWholeFile(path);
    // Without content the defaults stand; a malformed value still throws, with the path as the
    // file's name in the message.
    return content ? ParseSites(*content, path) : Sites{};
}

}  // namespace korvex
