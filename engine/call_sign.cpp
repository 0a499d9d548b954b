#include "engine/call_sign.hpp"

#include <algorithm>

#include "engine/ascii.hpp"

namespace korvex {

std::string BaseCallSign(std::string_view call) {
    call = TrimBlanks(call);
    std::string_view base;
    while (true) {
        const auto slash = call.find('/');
        const std::string_view part = call.substr(0, slash);
        if (part.size() > base.size()) base = part;
        if (slash == std::string_view::npos) break;
        call.remove_prefix(slash + 1);
    }
    return std::string(base);
}

bool SearchTakes(std::string_view callSign) {
    const bool letterOrDigit =
        std::all_of(callSign.begin(), callSign.end(), [](char c) { return IsLetter(c) || IsDigit(c); });
    return letterOrDigit && callSign.size() >= 3 && callSign.size() <= 6 && callSign[0] == 'P' && IsDigit(callSign[2]);
}

}  // namespace korvex
