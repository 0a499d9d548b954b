// Modal message boxes without an icon, over QMessageBox, each at least as
// wide as its title needs.
#pragma once

#include <QPointer>
#include <QWidget>
#include <deque>
#include <vector>

#include "engine/dialogs.hpp"

namespace korvex {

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
