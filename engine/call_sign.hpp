// Call signs as other programs write them: with a prefix or a suffix
// (PA/ON4XYZ, PA3XYZ/P, PD/PA3XYZ/QRP), of which the search box takes the
// base call sign.
#pragma once

#include <string>
#include <string_view>

namespace korvex {

// The base call sign of call: without the blanks around it, and of a call
// sign with a prefix or a suffix (parts separated by "/") the longest part;
// of parts equally long, the first.
std::string BaseCallSign(std::string_view call);

}  // namespace korvex
