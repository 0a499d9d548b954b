// Texts from outside as the programs show and keep them: at most a few
// thousand characters. The maker's texts in a message box, so that the box
// fits the screen and is laid out at once (a text of a megabyte took the
// toolkit seconds to lay out, one of 16 MiB minutes, and made a box taller
// than any screen); and a value found for a logbook's contacts, kept for
// the whole run (no source's page carries a value that long).
#pragma once

#include <cstddef>

#include "engine/text.hpp"

namespace korvex {

// The most characters of one such text that is shown or kept.
inline constexpr std::size_t kMaxShownCharacters = 4000;

// What stands behind a text that was cut: a blank and "…" (0x85 in
// Windows-1252).
inline const Text kCutMark = " \x85";

// text as it is when it has at most maxCharacters characters, otherwise its
// first maxCharacters followed by kCutMark. An engine text holds one
// character per byte, so the cut never splits a character, and the longer
// part is never copied.
inline Text ShownCut(const Text& text, std::size_t maxCharacters = kMaxShownCharacters) {
    if (text.size() <= maxCharacters) return text;
    return text.substr(0, maxCharacters) + kCutMark;
}

}  // namespace korvex
