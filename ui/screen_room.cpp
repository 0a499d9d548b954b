#include "ui/screen_room.hpp"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <algorithm>

namespace korvex {

namespace {

// The name QMessageBox gives the label of its text.
const char* const kBoxLabel = "qt_msgbox_label";

// A window manager's title bar and frame: two lines of the title font, or
// the style's own title bar where that is higher.
int WindowFrameHeight(const QWidget& widget) {
    const int line = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).height();
    return std::max(2 * line, widget.style()->pixelMetric(QStyle::PM_TitleBarHeight) + line / 2);
}

}  // namespace

int ScreenRoomHeight(const QWidget& widget) {
    const QScreen* screen = widget.screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return QWIDGETSIZE_MAX;
    return screen->availableGeometry().height() - WindowFrameHeight(widget);
}

bool KeepWithinScreen(QMessageBox& box) {
    const int room = ScreenRoomHeight(box);
    auto* label = box.findChild<QLabel*>(QString::fromLatin1(kBoxLabel), Qt::FindDirectChildrenOnly);
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (box.height() <= room || label == nullptr || grid == nullptr || label->isHidden()) return false;
    const int index = grid->indexOf(label);
    if (index < 0) return false;
    int row = 0, column = 0, rows = 1, columns = 1;
    grid->getItemPosition(index, &row, &column, &rows, &columns);

    // The same text in a read-only area that scrolls, drawn like the
    // label: no frame, no background of its own, the label's font, broken at
    // word boundaries (inside a word too long for a line).
    auto* area = new QPlainTextEdit(&box);
    area->setObjectName(QStringLiteral("scrollingText"));
    area->setReadOnly(true);
    area->setFocusPolicy(Qt::ClickFocus);  // the buttons keep Enter and Escape
    area->setFrameShape(QFrame::NoFrame);
    area->setFont(label->font());
    area->setBackgroundVisible(false);
    area->viewport()->setAutoFillBackground(false);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    area->document()->setDocumentMargin(0);
    area->setPlainText(label->text());

    // Everything else keeps its place and size: the box loses only what
    // its text took beyond the room.
    const int others = box.height() - label->height();
    const int areaHeight = std::max(room - others, 4 * label->fontMetrics().height());
    area->setFixedSize(label->width(), areaHeight);
    label->hide();
    grid->addWidget(area, row, column, rows, columns);
    area->show();  // a child added to a box already shown stays hidden otherwise
    box.setFixedSize(box.width(), others + areaHeight);
    return true;
}

}  // namespace korvex
