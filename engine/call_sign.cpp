/*
 * Trims blanks from a call sign, then cuts it at each slash and keeps the longest part.
 */
#include "engine/call_sign.hpp"

namespace korvex {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string BaseCallSign(std::string_view call) {
    while (!call.empty() && IsBlank(call.front())) call.remove_prefix(1);
    while (!call.empty() && IsBlank(call.back())) call.remove_suffix(1);
    std::string_view base;
    while (true) {
        const auto slash = call.find('/');
        const std::string_view part = call.substr(0, slash);
        // Strictly longer, so the first of equal parts stays: PD/PA3XYZ/QRP moves from PD to
        // PA3XYZ and passes over QRP.
        if (part.size() > base.size()) base = part;
        if (slash == std::string_view::npos) break;
        call.remove_prefix(slash + 1);
    }
    return std::string(base);
}

}  // namespace korvex
