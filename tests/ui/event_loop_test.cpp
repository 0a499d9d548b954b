// The Qt event loop port: posted tasks, the pump, the wait of a fetch and
// timers.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>

#include "tests/ui/qt_window.hpp"

namespace korvex {
namespace {

using testing::RunUntil;

// Calls whileFetching, as a fetch that waits does, until done() or two
// seconds have passed.
bool FetchUntil(EventLoop& loop, const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    // done() is asked before each turn, so a condition that already holds runs no turn at all. The
    // two seconds keep a test from hanging when it never does.
    while (!done() && clock.elapsed() < 2000) {
        loop.whileFetching();
        // A short sleep keeps the wait from using a full processor core and gives timers time to
        // fall due.
        QThread::msleep(1);
    }
    // done() is asked once more here. A condition that counts its own calls, such as ++calls ==
    // 50, therefore sees 51 and gives false; the test that uses it ignores the result.
    return done();
}

TEST(QtEventLoop, PostedTasksRunLaterInOrderNeverInsidePost) {
    QtEventLoop loop;
    std::vector<int> ran;
    loop.post([&] { ran.push_back(1); });
    loop.post([&] { ran.push_back(2); });
    EXPECT_TRUE(ran.empty());
    ASSERT_TRUE(RunUntil([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(QtEventLoop, TasksPostedFromAnotherThreadRunOnTheWindowThread) {
    QtEventLoop loop;
    std::atomic<int> ran{0};
    // Needs no lock although another thread posts: the tasks that fill it are to run on the window
    // thread, which also reads it.
    std::vector<bool> onWindowThread;
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i) {
            loop.post([&] {
                onWindowThread.push_back(QThread::currentThread() == qApp->thread());
                ++ran;
            });
        }
    });
    // After the join all 100 tasks have been posted, and RunUntil only has to wait for them to
    // run.
    poster.join();
    ASSERT_TRUE(RunUntil([&] { return ran == 100; }));
    EXPECT_EQ(std::count(onWindowThread.begin(), onWindowThread.end(), true), 100);
}

TEST(QtEventLoop, PumpRunsPendingTasksAndEvents) {
    QtEventLoop loop;
    bool task = false;
    bool timer = false;
    loop.post([&] { task = true; });
    QTimer::singleShot(0, [&] { timer = true; });
    // A single call must deliver both: the posted task and a timer of zero milliseconds, which is
    // an ordinary Qt event.
    loop.pump();
    EXPECT_TRUE(task);
    EXPECT_TRUE(timer);
}

TEST(QtEventLoop, APumpInsideATaskRunsTheTasksAfterIt) {
    QtEventLoop loop;
    std::vector<int> ran;
    loop.post([&] {
        ran.push_back(1);
        // The pump runs inside the first task and must go on with the queue behind it, so 2 lands
        // between 1 and 3. A loop that waited for the running task to return would give 1, 3, 2.
        loop.pump();
        ran.push_back(3);
    });
    loop.post([&] { ran.push_back(2); });
    ASSERT_TRUE(RunUntil([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(QtEventLoop, TasksPostedWhileFetchingAreHeldUntilTheFetchIsOver) {
    QtEventLoop loop;
    std::vector<int> ran;
    loop.post([&] { ran.push_back(1); });
    int calls = 0;
    FetchUntil(loop, [&] {
        // Posted on the eleventh call, when the fetch is well under way. The first task was posted
        // before the fetch and is held just the same.
        if (calls == 10) loop.post([&] { ran.push_back(2); });
        return ++calls == 50;
    });
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(loop.pendingTasks(), 2u);
    // The fetch is over: the event loop delivers them, in order.
    ASSERT_TRUE(RunUntil([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(QtEventLoop, TasksPostedFromAnotherThreadWhileFetchingAreHeldToo) {
    QtEventLoop loop;
    std::atomic<bool> ran{false};
    std::atomic<bool> posted{false};
    std::thread poster([&] {
        loop.post([&] { ran = true; });
        posted = true;
    });
    FetchUntil(loop, [&] { return posted.load(); });
    poster.join();
    // By now the task is certainly queued; twenty further turns give it the chance to slip through
    // if it were not held.
    for (int i = 0; i < 20; ++i) loop.whileFetching();
    EXPECT_FALSE(ran);
    ASSERT_TRUE(RunUntil([&] { return ran.load(); }));
}

TEST(QtEventLoop, TimersTickWhileFetching) {
    QtEventLoop loop;
    int ticks = 0;
    auto timer = loop.createTimer(10, [&] { ++ticks; });
    timer->start();
    EXPECT_TRUE(FetchUntil(loop, [&] { return ticks >= 2; }));  // it repeats
}

TEST(QtEventLoop, PaintingGoesOnWhileFetching) {
    testing::QtWindow qt;
    ASSERT_TRUE(qt.showActive());
    QLabel* label = qt.label("lblVoortgang");
    bool painted = false;
    struct PaintSpy : QObject {
        bool* painted;
        explicit PaintSpy(bool* p) : painted(p) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) *painted = true;
            // False lets the event go on to the label, which still paints itself; the spy only
            // watches.
            return false;
        }
    } spy(&painted);
    label->installEventFilter(&spy);
    // A new text makes the label ask for a repaint, and only the turns of whileFetching can
    // deliver it here.
    qt.w().lblVoortgang = "Zoeken bij EZ/AT";
    EXPECT_TRUE(FetchUntil(qt.loop, [&] { return painted; }));
    label->removeEventFilter(&spy);
}

TEST(QtEventLoop, AStoppedTimerDoesNotTickAndStartBeginsTheIntervalAfresh) {
    QtEventLoop loop;
    int ticks = 0;
    auto timer = loop.createTimer(30, [&] { ++ticks; });
    timer->start();
    timer->stop();
    // Longer than two intervals of 30 milliseconds, so a timer that was still running would have
    // ticked.
    QTest::qWait(80);
    EXPECT_EQ(ticks, 0);
    timer->start();
    ASSERT_TRUE(RunUntil([&] { return ticks >= 1; }));
    timer->stop();
    // The timer repeats and may have ticked more than once by now, so the count is taken after the
    // stop and not assumed to be 1.
    const int stoppedAt = ticks;
    QTest::qWait(80);
    EXPECT_EQ(ticks, stoppedAt);
}

TEST(QtEventLoop, AFailureInATaskEndsThatTaskOnly) {
    // A failure of the rule, or memory that cannot be had.
    const std::function<void()> failures[] = {[] { throw StepFailure(5, "failed"); }, [] { throw std::bad_alloc(); },
                                              [] { throw std::length_error("too long"); }};
    for (const auto& fail : failures) {
        QtEventLoop loop;
        bool second = false;
        // An exception must not travel through Qt's event handling, so the loop has to stop it at
        // the task. That the next task still runs shows that the queue survived.
        loop.post(fail);
        loop.post([&] { second = true; });
        EXPECT_TRUE(RunUntil([&] { return second; }));
    }
}

TEST(QtEventLoop, ACloseWhileFetchingIsCarriedOutAfterTheFetch) {
    testing::QtWindow qt;
    ASSERT_TRUE(qt.showActive());
    bool closeAsked = false;
    // A zero timer fires inside whileFetching, so the close arrives in the middle of the fetch, as
    // a user's click would.
    QTimer::singleShot(0, [&] {
        closeAsked = true;
        qt.window.close();
    });
    FetchUntil(qt.loop, [&] { return closeAsked; });
    // Further turns prove that the close stays pending for as long as the fetch lasts and is not
    // merely a turn late.
    for (int i = 0; i < 10; ++i) qt.loop.whileFetching();
    EXPECT_TRUE(qt.window.isVisible());
    EXPECT_FALSE(std::filesystem::exists(qt.dir / "korvex.ini")) << "the position is stored once the close goes on";
    ASSERT_TRUE(RunUntil([&] { return !qt.window.isVisible(); }));
    EXPECT_TRUE(std::filesystem::exists(qt.dir / "korvex.ini"));
}

// While the search waits for the association, the event loop runs: the busy
// square blinks, half a second on and half a second off.
TEST(QtEventLoop, TheBusySquareBlinksWhileASearchWaits) {
    testing::QtWindow qt;
    ASSERT_TRUE(qt.showActive());
    QTest::keyClicks(qt.box(), "pa3xyz");
    ASSERT_EQ(qt.inet1.executed.size(), 1u);  // waiting for the association
    QLabel* square = qt.label("lblVoortgangIndicator");
    EXPECT_FALSE(square->isVisible());
    // On, off and on again: the third wait shows that the square really blinks and did not just
    // appear once and vanish.
    ASSERT_TRUE(RunUntil([&] { return square->isVisible(); }));
    ASSERT_TRUE(RunUntil([&] { return !square->isVisible(); }));
    ASSERT_TRUE(RunUntil([&] { return square->isVisible(); }));
    // The answer never comes; the association fails: the search ends.
    qt.inet1.fail(transfer_failure::kCannotConnect, "refused");
    EXPECT_FALSE(square->isVisible());
    EXPECT_TRUE(qt.box()->isEnabled());
    // Longer than the half second between changes, so a blink timer left running would have shown
    // the square again.
    QTest::qWait(600);
    EXPECT_FALSE(square->isVisible());
}

}  // namespace
}  // namespace korvex
