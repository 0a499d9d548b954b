// A main window on fake transfers, with the Qt event loop and message boxes.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include "tests/support/desktop_fakes.hpp"
#include "tests/support/fakes.hpp"
#include "ui/frmKorvex.hpp"
#include "ui/qt_dialogs.hpp"
#include "ui/qt_event_loop.hpp"
#include "ui/screen_room.hpp"
#include "ui/ui_parts.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace korvex::testing {

// What a modal message box showed.
struct ShownBox {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::Information;
    QStringList buttons;
    bool modal = false;
    Qt::TextFormat format = Qt::AutoText;
    int width = 0;
    int height = 0;
    // The height the box may take on its screen.
    int room = 0;
    // Whether every button is shown whole inside the box, where it can be
    // clicked.
    bool buttonsInside = false;
    // The text of the scrolling area that shows a text too tall for the
    // screen; none when the box shows its text as usual.
    std::optional<QString> scrolledText;
    // Where that area stands in the box.
    QRect scrolledTextPlace;
    // Whether the box's own label shows the text.
    bool labelShown = false;
};

// A box that fits its screen: no taller than the room there, its buttons
// inside it, and its text shown, by its own label or in a scrolling area
// that takes most of the box.
// The width a title bar needs to show title whole, worked out here and not
// by the window's own rule: the title in bold in the title-bar font, and
// beside it the window's icon and its three buttons, each a square one and
// a half lines high.
inline int TitleBarNeeds(const QString& title) {
    QFont bold = QApplication::font("QMdiSubWindowTitleBar");
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    return metrics.horizontalAdvance(title) + 4 * metrics.height() * 3 / 2;
}

inline void ExpectFitsItsScreen(const ShownBox& shown) {
    EXPECT_GT(shown.room, 0);
    EXPECT_LE(shown.height, shown.room);
    EXPECT_TRUE(shown.buttonsInside);
    if (shown.scrolledText) {
        EXPECT_FALSE(shown.labelShown);
        EXPECT_TRUE(QRect(0, 0, shown.width, shown.height).contains(shown.scrolledTextPlace));
        EXPECT_GE(shown.scrolledTextPlace.height(), shown.room / 2);
        EXPECT_GE(shown.scrolledTextPlace.width(), shown.width / 2);
    } else {
        EXPECT_TRUE(shown.labelShown);
    }
}

// Looks at the modal box once it is up, then presses the button named press.
// Gives up when no box came up within waitMs (a command that fetches a long
// text first may need more than the usual few seconds on a slow machine).
inline void AnswerTheBox(ShownBox& shown, const QString& press, int waitMs = 3000) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(poll, &QTimer::timeout, [poll, clock, waitMs, &shown, press] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            if (clock->elapsed() > waitMs) poll->deleteLater();  // never there: give up
            return;
        }
        shown.title = box->windowTitle();
        shown.text = box->text();
        shown.icon = box->icon();
        shown.modal = box->isModal();
        shown.format = box->textFormat();
        shown.width = box->width();
        shown.height = box->height();
        shown.room = ScreenRoomHeight(*box);
        shown.buttonsInside = !box->buttons().isEmpty();
        for (QAbstractButton* button : box->buttons()) {
            const QRect place(button->mapTo(box, QPoint(0, 0)), button->size());
            shown.buttonsInside = shown.buttonsInside && button->isVisible() && box->rect().contains(place);
        }
        if (auto* label = box->findChild<QLabel*>("qt_msgbox_label")) shown.labelShown = label->isVisible();
        if (auto* area = box->findChild<QPlainTextEdit*>("scrollingText"); area != nullptr && area->isVisible()) {
            shown.scrolledText = area->toPlainText();
            shown.scrolledTextPlace = QRect(area->mapTo(box, QPoint(0, 0)), area->size());
        }
        for (QAbstractButton* button : box->buttons()) shown.buttons << button->text();
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == press) button->click();
        }
        poll->deleteLater();
    });
    poll->start();
}

// Runs Qt's event loop until done() or ms milliseconds have passed.
inline bool RunUntil(const std::function<bool()>& done, int ms = 3000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return done();
}

// The program's files live in a directory of the window's own, or in the
// one given.
struct QtWindow {
    TempDirectory ownDirectory;
    std::filesystem::path dir;
    QtEventLoop loop;
    FakeTransfer inet1;
    FakeTransfer inet;
    QtDialogs dialogs;
    RecordingShell shell;
    RecordingEditor editor;
    Form form;
    frmKorvex window;

    explicit QtWindow(Sites sites = Sites{}, const std::filesystem::path& directory = {})
        : dir(directory.empty() ? ownDirectory.path() : directory),
          form(Ports{inet1, inet, loop, dialogs, shell}, std::move(sites)),
          window(form, editor, PlacesIn(dir)) {
        dialogs.setWindow(&window);
    }

    Weergave& w() { return form.weergave; }

    template <class T = QWidget>
    T* find(const char* name) {
        T* found = window.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QLabel* label(const char* name) { return find<QLabel>(name); }
    QLineEdit* box() { return find<QLineEdit>("txtZoekRoepnaam"); }

    // Shows the window and waits until it is active (keys and focus then
    // behave as for a user).
    bool showActive() {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
};

// The pointer that shows over a widget: its own, or that of the nearest
// parent that has one.
inline QCursor EffectiveCursor(const QWidget* widget) {
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (w->testAttribute(Qt::WA_SetCursor)) return w->cursor();
        if (w->isWindow()) break;
    }
    return QCursor(Qt::ArrowCursor);
}

inline bool IsHand(const QCursor& cursor, const frmKorvex& window) {
    return cursor.shape() == Qt::BitmapCursor && cursor.hotSpot() == window.handCursor().hotSpot() &&
           cursor.pixmap().toImage() == window.handCursor().pixmap().toImage();
}

}  // namespace korvex::testing
