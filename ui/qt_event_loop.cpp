#include "ui/qt_event_loop.hpp"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include "engine/step_rule.hpp"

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

class QtSingleShotTimer final : public EventLoop::SingleShotTimer {
public:
    explicit QtSingleShotTimer(std::function<void()> fire) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [fire = std::move(fire)] { RunHandler(fire); });
    }
    void start(int delayMs) override { timer_.start(delayMs); }
    void stop() override { timer_.stop(); }

private:
    QTimer timer_;
};

// A notifier for each direction. A watch may end from inside its own
// notifier's signal (the socket is done with): the notifiers are then
// switched off at once and deleted once the event loop has left them, or
// with the loop that owns them.
class QtSocketWatch final : public EventLoop::SocketWatch {
public:
    QtSocketWatch(QObject* loop, int socket, int events, std::function<void(int ready)> ready)
        : read_(new QSocketNotifier(socket, QSocketNotifier::Read, loop)),
          write_(new QSocketNotifier(socket, QSocketNotifier::Write, loop)) {
        auto shared = std::make_shared<std::function<void(int)>>(std::move(ready));
        QObject::connect(read_, &QSocketNotifier::activated,
                         [shared] { RunHandler([&] { (*shared)(EventLoop::kReadable); }); });
        QObject::connect(write_, &QSocketNotifier::activated,
                         [shared] { RunHandler([&] { (*shared)(EventLoop::kWritable); }); });
        watch(events);
    }
    ~QtSocketWatch() override {
        for (QSocketNotifier* notifier : {read_, write_}) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }

    void watch(int events) override {
        read_->setEnabled((events & EventLoop::kReadable) != 0);
        write_->setEnabled((events & EventLoop::kWritable) != 0);
    }

private:
    QSocketNotifier* read_;
    QSocketNotifier* write_;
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

std::unique_ptr<EventLoop::SingleShotTimer> QtEventLoop::createSingleShotTimer(std::function<void()> fire) {
    return std::make_unique<QtSingleShotTimer>(std::move(fire));
}

std::unique_ptr<EventLoop::SocketWatch> QtEventLoop::watchSocket(int socket, int events,
                                                                 std::function<void(int ready)> ready) {
    return std::make_unique<QtSocketWatch>(this, socket, events, std::move(ready));
}

std::size_t QtEventLoop::pendingTasks() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

}  // namespace korvex
