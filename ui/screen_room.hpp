// Message boxes that are never taller than the screen they are on. A box
// sizes itself to its text; a long text would make it taller than the
// screen, its buttons out of reach below the screen's edge.
#pragma once

class QMessageBox;
class QWidget;

namespace korvex {

// The height a window's content may take on the screen widget is on: the
// screen's available height less room for the window manager's title bar
// and frame.
int ScreenRoomHeight(const QWidget& widget);

// When box, sized to its text, is taller than ScreenRoomHeight, shows its
// text in a scrolling area that leaves the box exactly that tall, with the
// same width, text and buttons, and returns true; otherwise leaves it as it
// is. Call it once the box has sized itself (in its show event, after
// QMessageBox's own).
bool KeepWithinScreen(QMessageBox& box);

}  // namespace korvex
