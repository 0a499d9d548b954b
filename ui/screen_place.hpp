// Where a window stands on the screens there are: wholly on one of them,
// so that everything in it can be seen and reached.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

class QScreen;

namespace korvex {

// A screen as a window is placed on it: the whole screen, and the part of
// it that windows may take (without panels and docks).
struct ScreenArea {
    QRect whole;
    QRect available;
};

// The screens of the desktop, the primary one first.
QList<ScreenArea> DesktopScreens();

// Where a window whose outer frame is frame stands: where it is, when it
// stands wholly on one screen's available area; otherwise moved the least
// distance that puts it wholly on the available area of the screen it
// overlaps most, or of the first screen (the primary one) when it overlaps
// none. A window larger than that area stands at its top left corner, so
// that its title bar and menu bar show. Without screens, where it is.
QPoint PlaceOnAScreen(const QRect& frame, const QList<ScreenArea>& screens);

}  // namespace korvex
