/*
 * Reads and writes the follow settings in one section of the ini file, and lays the command line
 * over them. ReadFollowSetting starts from the defaults, and an address or settle time that does
 * not parse leaves its default standing. FollowArguments is strict instead: it throws
 * std::invalid_argument with a Dutch message for the user. Both pass the forward addresses through
 * ParseForwardList, which needs the listening address to be known first, because it refuses to
 * forward to it.
 */
#include "desktop/follow_setting.hpp"

#include "desktop/profile_file.hpp"
#include "follow/seconds.hpp"

namespace korvex {

namespace {

// Room for a path of the log.
constexpr Number kBufferSize = 4096;
// The limit for the ini file and for --settle alike. The message for --settle spells out 60, so
// the two must change together.
constexpr int kLongestSettleSeconds = 60;

// The value stored under key, or "" when there is none.
Text Value(const Text& key, const std::string& iniFile) {
    // The buffer has its full size beforehand because the call fills it in place; the count it
    // returns then cuts off the unused zeros. A missing key and an empty value both come back as
    // "", so callers cannot tell them apart.
    Text buffer(static_cast<std::size_t>(kBufferSize.value()), '\0');
    const Number n = GetPrivateProfileStringA(kFollowSection, key, "", buffer, kBufferSize, iniFile);
    return buffer.substr(0, static_cast<std::size_t>(n.value()));
}

const char* const kForwardExample = "zoals 2238 of 127.0.0.1:2238";

}  // namespace

// Splits at commas, spaces and tabs, where a run of them counts as one separator. Order and
// duplicates are kept, and an empty text gives an empty list. One bad address throws, so there is
// no partial result.
std::vector<follow::Endpoint> ParseForwardList(std::string_view text, const follow::Endpoint& listening) {
    std::vector<follow::Endpoint> to;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t begins = text.find_first_not_of(", \t", at);
        if (begins == std::string_view::npos) break;
        // The last address has no separator after it, and min turns npos into the end of the text.
        // In "2238, 2239" the second address begins at 6 and ends at 10, which also ends the loop.
        const std::size_t ends = std::min(text.find_first_of(", \t", begins), text.size());
        const std::string_view one = text.substr(begins, ends - begins);
        at = ends;
        // The plain parse goes first so that a malformed address gets its own message, and a
        // refusal by ParseForwardAddress can be reported as the listening address.
        if (!follow::ParseEndpoint(one)) {
            throw std::invalid_argument("\"" + std::string(one) + "\" is geen adres om naar door te sturen (" +
                                        kForwardExample + ")");
        }
        const auto endpoint = follow::ParseForwardAddress(one, listening);
        if (!endpoint) {
            throw std::invalid_argument("doorsturen naar " + std::string(one) + ", het adres waarop gevolgd wordt, " +
                                        "stuurt elk bericht eindeloos rond");
        }
        // Tested before the address is added, so a list of exactly kMostAddresses passes and one
        // more throws.
        if (to.size() == follow::ForwardSetting::kMostAddresses) {
            throw std::invalid_argument("hooguit " + std::to_string(follow::ForwardSetting::kMostAddresses) +
                                        " adressen om naar door te sturen");
        }
        to.push_back(*endpoint);
    }
    return to;
}

std::string ForwardListText(const std::vector<follow::Endpoint>& to) {
    std::string text;
    for (const follow::Endpoint& endpoint : to) text += (text.empty() ? "" : ", ") + endpoint.text();
    return text;
}

FollowSetting ReadFollowSetting(const std::string& iniFile) {
    FollowSetting setting;
    setting.enabled = Value("ENABLED", iniFile) == "1";
    // ADDRESS must be read before FORWARD, whose list is checked against setting.endpoint.
    if (const auto endpoint = follow::ParseEndpoint(Value("ADDRESS", iniFile))) setting.endpoint = *endpoint;
    if (const auto settle = follow::ParseSeconds(Value("SETTLE", iniFile), kLongestSettleSeconds)) {
        setting.settle = *settle;
    }
    try {
        // When the parse throws, the assignment does not happen: one bad address drops the good
        // ones beside it too.
        setting.forward.to = ParseForwardList(Value("FORWARD", iniFile), setting.endpoint);
    } catch (const std::invalid_argument&) {
        // A malformed list forwards nowhere.
    }
    if (const Text log = Value("LOG", iniFile); !log.empty()) setting.forward.log = log;
    // Just these two lower-case spellings select UTF-8; another value leaves the default.
    if (const Text charset = Value("CHARSET", iniFile); charset == "utf-8" || charset == "utf8") {
        setting.forward.charset = logbook::Charset::Utf8;
    }
    return setting;
}

void WriteFollowSetting(const std::string& iniFile, const FollowSetting& setting) {
    WritePrivateProfileStringA(kFollowSection, "ENABLED", setting.enabled ? "1" : "0", iniFile);
    WritePrivateProfileStringA(kFollowSection, "ADDRESS", setting.endpoint.text(), iniFile);
    // An empty value is written only over a stored one, so that a cleared list or log does not
    // return at the next read. A file without the key is not given an empty one.
    const auto write = [&](const Text& key, const Text& value) {
        if (!value.empty() || !Value(key, iniFile).empty())
            WritePrivateProfileStringA(kFollowSection, key, value, iniFile);
    };
    write("FORWARD", ForwardListText(setting.forward.to));
    write("LOG", setting.forward.log ? setting.forward.log->string() : "");
}

std::optional<FollowSetting> FollowArguments(const std::vector<std::string>& arguments, FollowSetting stored) {
    bool given = false, forwardGiven = false, logGiven = false;
    std::vector<std::string> forwardTexts;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument != "--follow" && argument != "--settle" && argument != "--forward" && argument != "--log") {
            throw std::invalid_argument("onbekend argument: " + argument);
        }
        // Each option takes the next argument as its value, whatever it looks like, and the ++i
        // below steps over it.
        if (i + 1 == arguments.size()) throw std::invalid_argument(argument + " verwacht een waarde");
        const std::string& value = arguments[++i];
        if (argument == "--follow") {
            const auto endpoint = follow::ParseEndpoint(value);
            if (!endpoint) {
                throw std::invalid_argument("--follow verwacht [ADRES:]POORT, zoals 2237 of 239.255.0.1:2237: " +
                                            value);
            }
            stored.endpoint = *endpoint;
            stored.enabled = given = true;
        } else if (argument == "--forward") {
            if (!forwardGiven) stored.forward.to.clear();
            forwardGiven = true;
            // Only collected here, since the order of options is free: in "--forward 2238 --follow
            // 2237" the listening address comes after the list that must be checked against it.
            forwardTexts.push_back(value);
        } else if (argument == "--log") {
            stored.forward.log = value;
            logGiven = true;
        } else {
            const auto settle = follow::ParseSeconds(value, kLongestSettleSeconds);
            if (!settle) throw std::invalid_argument("--settle verwacht een aantal seconden van 0 tot 60: " + value);
            stored.settle = *settle;
        }
    }
    // No arguments at all give nothing, which is no error; other options without --follow are one,
    // even when the stored setting is enabled.
    if (!given) {
        if (arguments.empty()) return std::nullopt;
        if (forwardGiven || logGiven) throw std::invalid_argument("--forward en --log gelden alleen bij --follow");
        throw std::invalid_argument("--settle geldt alleen bij --follow");
    }
    for (const std::string& text : forwardTexts) {
        if (!follow::ParseEndpoint(text)) {
            throw std::invalid_argument("--forward verwacht [ADRES:]POORT, " + std::string(kForwardExample) + ": " +
                                        text);
        }
    }
    if (forwardGiven) {
        std::string list;
        // Joined into one list, "2238" and "2239" become "2238,2239,", where the last comma adds
        // no address. The limit on addresses thus counts over all --forward options together.
        for (const std::string& text : forwardTexts) list += text + ",";
        try {
            stored.forward.to = ParseForwardList(list, stored.endpoint);
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument(std::string("--forward: ") + e.what());
        }
    }
    return stored;
}

}  // namespace korvex
