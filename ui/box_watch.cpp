/*
 * Turns the showing and hiding of modal windows into paired boxOpened and boxClosed calls on one
 * BoxTime. A filter on the whole application feeds opened and closed, and the set of open boxes
 * makes each pair count once.
 */
#include "ui/box_watch.hpp"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace korvex {

ModalBoxWatch::ModalBoxWatch(BoxTime& time, QObject* parent) : QObject(parent), time_(time) {
    qApp->installEventFilter(this);
}

ModalBoxWatch::~ModalBoxWatch() {
    qApp->removeEventFilter(this);
    for (QObject* box : open_) {
        disconnect(box, &QObject::destroyed, this, nullptr);
        time_.boxClosed();
    }
}

bool ModalBoxWatch::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide) && watched->isWidgetType()) {
        const auto* widget = static_cast<const QWidget*>(watched);
        if (widget->isWindow() && widget->isModal()) {
            if (type == QEvent::Show) {
                opened(watched);
            } else {
                closed(watched);
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void ModalBoxWatch::opened(QObject* box) {
    if (open_.contains(box)) return;
    open_.insert(box);
    // By the time destroyed is emitted the widget part is gone, so closed uses box just as a key
    // and to disconnect.
    connect(box, &QObject::destroyed, this, [this, box] { closed(box); });
    time_.boxOpened();
}

void ModalBoxWatch::closed(QObject* box) {
    // A hide followed by destruction closes once.
    if (!open_.remove(box)) return;
    disconnect(box, &QObject::destroyed, this, nullptr);
    time_.boxClosed();
}

}  // namespace korvex
