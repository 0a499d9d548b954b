// A number of seconds as the user writes it on a command line or in a
// settings file.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace korvex::follow {

// Whole seconds, or seconds and at most three decimals behind a point or a
// comma ("2", "1.5", "0,25"), from 0 to mostSeconds; nullopt for anything
// else.
std::optional<std::chrono::milliseconds> ParseSeconds(std::string_view text, int mostSeconds);

}  // namespace korvex::follow
