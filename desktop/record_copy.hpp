// The found record as text for the clipboard ("Alles kopiëren" of the
// window's values): what the window shows, caption and value, as a user
// would type it over.
#pragma once

#include "engine/text.hpp"
#include "engine/weergave.hpp"

namespace korvex {

// One line for each value the window shows, in the window's order (the
// licence panel, the personal panel, the address panel, each from top to
// bottom and left to right): its caption, ": " and the value
// ("Naam: J. Jansen"). Empty values are left out; a line end inside a
// value becomes a blank. The lines are joined by LF, without one behind the
// last; "" when the window shows no value at all.
Text RecordText(const Weergave& w);

}  // namespace korvex
