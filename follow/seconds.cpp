/*
 * Converts the text by integer arithmetic on its digits, so that no decimal is rounded.
 */
#include "follow/seconds.hpp"

#include <string>

namespace korvex::follow {

std::optional<std::chrono::milliseconds> ParseSeconds(std::string_view text, int mostSeconds) {
    const auto separator = text.find_first_of(".,");
    const std::string_view whole = text.substr(0, separator);
    const std::string_view fraction = separator == std::string_view::npos ? "" : text.substr(separator + 1);
    const auto digits = [](std::string_view t, std::size_t most) {
        return !t.empty() && t.size() <= most && t.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (!digits(whole, 4) || (separator != std::string_view::npos && !digits(fraction, 3))) return std::nullopt;
    // The fraction is filled up with zeros to three digits: "0,25" gives 0 + 250, and "2", whose
    // fraction is empty, gives 2000 + 0. The check above keeps 3 - fraction.size() from wrapping.
    const long milliseconds =
        std::stol(std::string(whole)) * 1000 + std::stol(std::string(fraction) + std::string(3 - fraction.size(), '0'));
    if (milliseconds > mostSeconds * 1000L) return std::nullopt;
    return std::chrono::milliseconds(milliseconds);
}

}  // namespace korvex::follow
