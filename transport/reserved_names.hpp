// Host names that never resolve.
#pragma once

#include <string_view>

#include "engine/ascii.hpp"

namespace korvex {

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
