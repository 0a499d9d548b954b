#include "qt_event_loop.hpp"

#include <QCoreApplication>
#include <QTimer>

#include "step_rule.hpp"

namespace korvex {

namespace {

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class QtTimer final : public EventLoop::Timer {
public:
    QtTimer(int intervalMs, std::function<void()> tick) {
        timer_.setInterval(intervalMs);
        timer_.setSingleShot(false);
        QObject::connect(&timer_, &QTimer::timeout, [tick = std::move(tick)] { RunHandler(tick); });
    }
    // QTimer::start restarts a running timer: the interval starts afresh.
    void start() override { timer_.start(); }
    void stop() override { timer_.stop(); }

private:
    QTimer timer_;
};

}  // namespace

void RunHandler(const std::function<void()>& handler) { RunToFirstFailure(handler); }

QtEventLoop::QtEventLoop(QObject* parent) : QObject(parent) {}

QtEventLoop::~QtEventLoop() = default;

void QtEventLoop::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    requestWake();
}

void QtEventLoop::requestWake() {
    {
        std::lock_guard lock(mutex_);
        if (wakePosted_ || tasks_.empty()) return;
        wakePosted_ = true;
    }
    QCoreApplication::postEvent(this, new QEvent(kWakeEvent));
}

bool QtEventLoop::event(QEvent* event) {
    if (event->type() != kWakeEvent) return QObject::event(event);
    {
        std::lock_guard lock(mutex_);
        wakePosted_ = false;
    }
    // Inside a fetch the tasks stay queued; whileFetching asks for a new
    // wake before it returns.
    if (!fetching()) runPendingTasks();
    return true;
}

void QtEventLoop::runPendingTasks() {
    // Only the tasks posted before this call: one posted by a task runs at
    // the next wake. A task may pump, and so run later tasks itself; each
    // task is taken from the queue before it runs, so none runs twice.
    std::size_t count;
    {
        std::lock_guard lock(mutex_);
        count = tasks_.size();
    }
    for (; count > 0 && !fetching(); --count) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) break;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        RunHandler(task);
    }
    requestWake();
}

void QtEventLoop::pump() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (!fetching()) runPendingTasks();
}

void QtEventLoop::whileFetching() {
    ++fetchDepth_;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    --fetchDepth_;
    // A wake that arrived meanwhile was spent without running the held
    // tasks: ask for another, which the event loop delivers once the fetch
    // is over (or the next call here spends again).
    requestWake();
}

std::unique_ptr<EventLoop::Timer> QtEventLoop::createTimer(int intervalMs, std::function<void()> tick) {
    return std::make_unique<QtTimer>(intervalMs, std::move(tick));
}

std::size_t QtEventLoop::pendingTasks() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

}  // namespace korvex
