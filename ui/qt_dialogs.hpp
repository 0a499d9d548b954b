// Modal message boxes without an icon, over QMessageBox, each at least as
// wide as its title needs and never taller than its screen.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <deque>
#include <vector>

#include "engine/dialogs.hpp"

namespace korvex {

// Shows a modal box over parent with prompt as plain text, no icon, title
// ("Korvex" when empty) and buttons (Ja and Nee for YesNo), at least as wide
// as its title needs and never taller than its screen; returns once it is
// closed.
Answer ShowBox(QWidget* parent, const QString& prompt, Buttons buttons, const QString& title);

class QtDialogs final : public Dialogs {
public:
    explicit QtDialogs(QWidget* window = nullptr) : window_(window) {}

    // The window the boxes belong to (they stand in front of it).
    void setWindow(QWidget* window) { window_ = window; }

    Answer MsgBox(const Text& prompt, Buttons buttons, const Text& title) override;

    // For tests: the next box is not shown but answered at once with answer.
    // Answers queue up, one for each box to come.
    void setNextAnswer(Answer answer) { nextAnswers_.push_back(answer); }

    // The boxes answered that way, with the title they would have carried.
    struct Box {
        Text prompt;
        Buttons buttons;
        Text title;
    };
    const std::vector<Box>& preAnswered() const { return preAnswered_; }

private:
    QPointer<QWidget> window_;
    std::deque<Answer> nextAnswers_;
    std::vector<Box> preAnswered_;
};

}  // namespace korvex
