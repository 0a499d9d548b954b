// Windows whose title bar shows their title whole. A message box sizes
// itself to its text; a short text would give a box narrower than its
// title, which the window manager then cuts ("Korve… -2004").
#pragma once

#include <QString>

class QMessageBox;

namespace korvex {

// The width a window needs for the window manager to show title whole: the
// title in the platform's title-bar font (the application's font where the
// platform names none, or the desktop's general font where that is wider),
// measured bold as title bars mostly draw it, with room for the window's
// icon and its buttons beside it.
int TitleBarWidth(const QString& title);

// Makes box at least TitleBarWidth of its title wide, however short its
// text. Call it once the box has its title, text and buttons.
void WidenToTitle(QMessageBox& box);

}  // namespace korvex
