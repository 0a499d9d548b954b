/*
 * Turns the screens Qt reports into pairs of rectangles, and works out from such a list alone
 * where a window's frame goes. The order of the list matters: its first entry is the fallback for
 * a frame that overlaps no screen, which is why the primary screen is put in front.
 */
#include "ui/screen_place.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace korvex {

namespace {

qint64 Area(const QRect& rect) { return rect.isEmpty() ? 0 : qint64(rect.width()) * rect.height(); }

// The least move along one axis that puts [at, at + length) inside
// [first, first + room); its start inside the room when it is longer.
int Clamp(int at, int length, int first, int room) { return std::max(first, std::min(at, first + room - length)); }

}  // namespace

QList<ScreenArea> DesktopScreens() {
    QList<ScreenArea> screens;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary != nullptr) screens.append({primary->geometry(), primary->availableGeometry()});
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary) screens.append({screen->geometry(), screen->availableGeometry()});
    }
    return screens;
}

QPoint PlaceOnAScreen(const QRect& frame, const QList<ScreenArea>& screens) {
    if (screens.isEmpty()) return frame.topLeft();
    for (const ScreenArea& screen : screens) {
        if (screen.available.contains(frame)) return frame.topLeft();
    }
    const ScreenArea* most = &screens.front();
    qint64 overlap = 0;
    for (const ScreenArea& screen : screens) {
        const qint64 shared = Area(frame & screen.whole);
        // Strictly greater: on a tie the earlier screen wins.
        if (shared > overlap) {
            overlap = shared;
            most = &screen;
        }
    }
    const QRect& room = most->available;
    // Each axis moves by itself. In a room from 0 to 1920, a frame 400 wide at 1800 goes to 1520;
    // one 2000 wide gives -80, which is raised to 0.
    return QPoint(Clamp(frame.x(), frame.width(), room.x(), room.width()),
                  Clamp(frame.y(), frame.height(), room.y(), room.height()));
}

}  // namespace korvex
