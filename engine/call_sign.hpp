// Call signs as other programs write them: with a prefix or a suffix
// (PA/ON4XYZ, PA3XYZ/P, PD/PA3XYZ/QRP), of which the search box takes the
// base call sign, and the call signs that a search takes.
#pragma once

#include <string>
#include <string_view>

namespace korvex {

// The base call sign of call: without the blanks around it, and of a call
// sign with a prefix or a suffix (parts separated by "/") the longest part;
// of parts equally long, the first.
std::string BaseCallSign(std::string_view call);

// Whether a search takes this call sign, typed into the search box as it
// stands: letters and digits only (ASCII), "P" first and a digit third, as
// STARTZOEKEN takes it, and at most the six characters the box holds. Any
// other character would not stand in the box as it does in the call sign:
// typed, a line end is Enter (which starts the search of what stands before
// it), a backspace deletes, other control characters are dropped.
bool SearchTakes(std::string_view callSign);

}  // namespace korvex
