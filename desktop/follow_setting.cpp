/*
 * Moves the follow setting between the settings file, the command line and a FollowSetting.
 * Reading starts from the defaults and overwrites only what parses, so a bad file entry is passed
 * over in silence, whereas FollowArguments throws on a bad argument. FollowArguments changes its
 * own copy of the stored setting and writes nothing to the file.
 */
#include "desktop/follow_setting.hpp"

#include "desktop/profile_file.hpp"
#include "follow/seconds.hpp"

namespace korvex {

namespace {

constexpr Number kBufferSize = 255;
// Limits both the file's SETTLE and --settle; the error text in FollowArguments spells out 60 and
// must change with it.
constexpr int kLongestSettleSeconds = 60;

// The value stored under key, or "" when there is none.
Text Value(const Text& key, const std::string& iniFile) {
    // The buffer has its full size beforehand because the call fills it in place; the returned
    // count then cuts off the unused NULs.
    Text buffer(static_cast<std::size_t>(kBufferSize.value()), '\0');
    const Number n = GetPrivateProfileStringA(kFollowSection, key, "", buffer, kBufferSize, iniFile);
    return buffer.substr(0, static_cast<std::size_t>(n.value()));
}

}  // namespace

FollowSetting ReadFollowSetting(const std::string& iniFile) {
    FollowSetting setting;
    // Only exactly "1" switches following on; "true", "0" or a missing key leaves it off.
    setting.enabled = Value("ENABLED", iniFile) == "1";
    if (const auto endpoint = follow::ParseEndpoint(Value("ADDRESS", iniFile))) setting.endpoint = *endpoint;
    if (const auto settle = follow::ParseSeconds(Value("SETTLE", iniFile), kLongestSettleSeconds)) {
        setting.settle = *settle;
    }
    return setting;
}

void WriteFollowSetting(const std::string& iniFile, const FollowSetting& setting) {
    WritePrivateProfileStringA(kFollowSection, "ENABLED", setting.enabled ? "1" : "0", iniFile);
    WritePrivateProfileStringA(kFollowSection, "ADDRESS", setting.endpoint.text(), iniFile);
}

std::optional<FollowSetting> FollowArguments(const std::vector<std::string>& arguments, FollowSetting stored) {
    bool given = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument != "--follow" && argument != "--settle") {
            throw std::invalid_argument("onbekend argument: " + argument);
        }
        // Checked before the index moves on, so the read below stays in range. The next word is
        // taken as the value whatever it is: "--follow --settle" tries to parse "--settle" as an
        // endpoint.
        if (i + 1 == arguments.size()) throw std::invalid_argument(argument + " verwacht een waarde");
        const std::string& value = arguments[++i];
        if (argument == "--follow") {
            const auto endpoint = follow::ParseEndpoint(value);
            if (!endpoint) {
                throw std::invalid_argument("--follow verwacht [ADRES:]POORT, zoals 2237 of 239.255.0.1:2237: " +
                                            value);
            }
            stored.endpoint = *endpoint;
            // Only --follow sets given, so "--settle 2 --follow 2237" passes in either order,
            // while "--settle 2" alone ends in the exception after the loop.
            stored.enabled = given = true;
        } else {
            const auto settle = follow::ParseSeconds(value, kLongestSettleSeconds);
            if (!settle) throw std::invalid_argument("--settle verwacht een aantal seconden van 0 tot 60: " + value);
            stored.settle = *settle;
        }
    }
    if (!given) {
        if (arguments.empty()) return std::nullopt;
        throw std::invalid_argument("--settle geldt alleen bij --follow");
    }
    return stored;
}

}  // namespace korvex
