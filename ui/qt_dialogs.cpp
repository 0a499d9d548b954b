/*
 * Puts a question to the user in a modal box and returns the button as an Answer. MsgBox first
 * uses up queued answers, recording each box instead of showing it. With the queue empty it calls
 * ShowBox, which blocks until its ScreenBoundBox is closed.
 */
#include "ui/qt_dialogs.hpp"

#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QString>

#include "ui/screen_room.hpp"
#include "ui/title_bar.hpp"
#include "ui/ui_parts.hpp"

namespace korvex {

namespace {

// A message box that is never taller than its screen.
class ScreenBoundBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);  // sizes the box to its text
        // Placed again, now that it is lower.
        if (KeepWithinScreen(*this)) adjustPosition(parentWidget());
    }
};

}  // namespace

Answer ShowBox(QWidget* parent, const QString& prompt, Buttons buttons, const QString& title) {
    ScreenBoundBox box(parent);
    box.setIcon(QMessageBox::NoIcon);
    box.setWindowTitle(title.isEmpty() ? FromEngine(kProgramTitle) : title);
    // Texts may come from the web: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(prompt);
    if (buttons == Buttons::YesNo) {
        // The buttons must exist before button() can find them to relabel.
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("Ja"));
        box.button(QMessageBox::No)->setText(QStringLiteral("Nee"));
        // Enter takes Ja; Escape or closing the box counts as Nee.
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    box.setWindowModality(Qt::ApplicationModal);
    WidenToTitle(box);
    const int result = box.exec();
    // A box with one button gives OK however it was closed.
    if (buttons == Buttons::OK) return Answer::OK;
    return result == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

Answer QtDialogs::MsgBox(const Text& prompt, Buttons buttons, const Text& title) {
    const Text shownTitle = title.empty() ? kProgramTitle : title;
    if (!nextAnswers_.empty()) {
        // First in, first out, and not matched to buttons: a queued OK answers a YesNo box too.
        const Answer answer = nextAnswers_.front();
        nextAnswers_.pop_front();
        preAnswered_.push_back({prompt, buttons, shownTitle});
        return answer;
    }
    // window_ reads null once its window is destroyed; the box then has no parent.
    return ShowBox(window_.data(), FromEngine(prompt), buttons, FromEngine(shownTitle));
}

}  // namespace korvex
