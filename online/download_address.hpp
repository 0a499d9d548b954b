// The addresses an update download may fetch, and the name of the file it
// saves. The address comes from a file on someone else's server, so it is
// checked before anything is fetched.
#pragma once

#include "engine/text.hpp"

namespace korvex {

// The name suggested when an address's last path segment gives none.
inline const Text kDownloadFallbackName = "korvex-update";

// The address to fetch for a download address as the update description
// gives it: without the blanks, tabs, CR and LF around it (a description
// may hold a line end behind each of its values). Characters inside it are
// left as they are, for IsDownloadAddress to judge.
Text DownloadAddress(const Text& cut);

// Whether url is an absolute http or https address (scheme in any case)
// with a host or host:port and nothing else before its path: no user
// name, no control characters, no blanks, no characters beyond ASCII and
// no '%' that does not begin an escape of two hexadecimal digits.
bool IsDownloadAddress(const Text& url);

// The file name for url: its last path segment (query and fragment left
// out) with percent escapes decoded, every control character, '/' and '\'
// made '_', blanks at either end and dots in front removed, cut to 100
// characters; kDownloadFallbackName when nothing is left.
Text DownloadFileName(const Text& url);

}  // namespace korvex
