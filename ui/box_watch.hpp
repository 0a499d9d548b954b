// The boxes and dialogs that stand open before the user, as the search's
// budget is told of them: every window of the program that is modal (a
// message box, the save dialog and the question behind it, the address of
// following), from when it shows until it hides or goes. Menus and the
// windows that stand beside the main window (the download's progress) are
// none.
#pragma once

#include <QObject>
#include <QSet>

#include "engine/search_budget.hpp"

namespace korvex {

class ModalBoxWatch final : public QObject {
public:
    // Watches every window of the application.
    explicit ModalBoxWatch(BoxTime& time, QObject* parent = nullptr);
    // The boxes still open are told as closed.
    ~ModalBoxWatch() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void opened(QObject* box);
    void closed(QObject* box);

    BoxTime& time_;
    QSet<QObject*> open_;
};

}  // namespace korvex
