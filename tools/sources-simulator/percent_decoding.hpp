// Reading the values of a query or a form body.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace korvex::simulator {

// Every "%" followed by two hex digits (either case) becomes that byte; every
// other character, "+" included, stays as it is, and so does a "%" that is
// not followed by two hex digits.
std::string PercentDecode(std::string_view text);

// The keys and values of "key=value&key=value", each decoded; a part without
// "=" is a key with an empty value; the first of repeated keys counts.
std::map<std::string, std::string> ParseForm(std::string_view text);

}  // namespace korvex::simulator
