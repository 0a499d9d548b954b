#include "ui/title_bar.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <algorithm>

namespace korvex {

namespace {

// Beside the title: the window's icon and three buttons (minimise, maximise,
// close), each a square about one and a half lines high, and a line of
// padding.
constexpr int kTitleBarItems = 4;

int TitleTextWidth(const QFont& font, const QString& title) {
    QFont bold = font;
    bold.setBold(true);
    return std::max(QFontMetrics(font).horizontalAdvance(title), QFontMetrics(bold).horizontalAdvance(title));
}

}  // namespace

int TitleBarWidth(const QString& title) {
    const QFont fonts[] = {QApplication::font("QMdiSubWindowTitleBar"),
                           QFontDatabase::systemFont(QFontDatabase::GeneralFont)};
    int text = 0;
    int line = 0;
    for (const QFont& font : fonts) {
        text = std::max(text, TitleTextWidth(font, title));
        line = std::max(line, QFontMetrics(font).height());
    }
    return text + kTitleBarItems * line * 3 / 2 + line;
}

void WidenToTitle(QMessageBox& box) {
    // The box takes the width its layout needs at least: a row of that
    // width below the others widens it without touching its text.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr) return;
    const QMargins margins = grid->contentsMargins();
    const int width = TitleBarWidth(box.windowTitle()) - margins.left() - margins.right();
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

}  // namespace korvex
