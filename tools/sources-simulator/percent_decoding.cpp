/*
 * Turns the text of a query or form body into a map of decoded values. ParseForm cuts at "&" and
 * at the first "=" before PercentDecode sees the pieces, so an encoded %26 or %3D stays part of
 * its value. Malformed input raises no error: it is kept as it stands.
 */
#include "tools/sources-simulator/percent_decoding.hpp"

namespace korvex::simulator {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string PercentDecode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "%41" at the very end still decodes, to "A", while "%4" is too short and stays.
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

std::map<std::string, std::string> ParseForm(std::string_view text) {
    std::map<std::string, std::string> values;
    std::size_t begin = 0;
    // For "a=1" end is 3 and begin becomes 4, past the size, which ends the loop. An empty text
    // passes once and adds nothing.
    while (begin <= text.size()) {
        std::size_t end = text.find('&', begin);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view part = text.substr(begin, end - begin);
        if (!part.empty()) {
            const std::size_t equals = part.find('=');
            const std::string key = PercentDecode(part.substr(0, equals));
            const std::string value =
                equals == std::string_view::npos ? std::string() : PercentDecode(part.substr(equals + 1));
            values.emplace(key, value);
        }
        begin = end + 1;
    }
    return values;
}

}  // namespace korvex::simulator
