// Windows-1252 texts spelled in ASCII letters, as strict ADIF writes found
// texts into its String fields: printable ASCII only.
#pragma once

#include <string>
#include <string_view>

namespace korvex {

// The text (Windows-1252, as the window holds it) in printable ASCII: a
// letter with a diacritic becomes its base letter (é e, ü u, ç c, ñ n, å a,
// ø o, Š S), a ligature or a letter of its own its usual spelling in Latin
// letters (æ ae, œ oe, ß ss, þ th, ð d), a non-breaking space a blank, and
// any other byte outside printable ASCII "?". CR and LF, the line ends of a
// multiline value, stay.
std::string AsciiOf(std::string_view windows1252);

}  // namespace korvex
