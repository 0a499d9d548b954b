// Socket watches and single-shot timers of the event loop port, the same
// cases on the Qt loop and on the headless one.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <cstring>
#include <thread>

#include "headless/headless_event_loop.hpp"
#include "tests/ui/qt_window.hpp"

namespace korvex {
namespace {

// Runs the loop until done() or about two seconds have passed.
bool Spin(QtEventLoop&, const std::function<bool()>& done) { return testing::RunUntil(done, 2000); }
// The deadline is a fixed point in time, taken once at the call. The result tells whether done()
// came true before it, so a caller can assert on it instead of going on from a state that was not
// reached.
bool Spin(HeadlessEventLoop& loop, const std::function<bool()>& done) {
    return loop.runUntil(done, HeadlessEventLoop::Clock::now() + std::chrono::seconds(2));
}

// Runs the loop for a little while, for a check that something does not
// happen.
void SpinAWhile(QtEventLoop&) {
    // The condition stays false, so the wait lasts its full 60 ms; running out of time is the
    // expected end and the result is dropped.
    testing::RunUntil([] { return false; }, 60);
}
void SpinAWhile(HeadlessEventLoop& loop) {
    loop.runUntil([] { return false; }, HeadlessEventLoop::Clock::now() + std::chrono::milliseconds(60));
}

// Two connected sockets; [0] is watched, [1] writes.
struct SocketPair {
    // With -1 in place, a failed socketpair leaves close() nothing to close, where 0 would name
    // standard input.
    int fd[2] = {-1, -1};
    // Non-blocking mode is what lets drain() come back: read on an empty socket returns -1 at
    // once. EXPECT, because gtest's ASSERT macros cannot be used in a constructor.
    SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fd), 0); }
    ~SocketPair() {
        ::close(fd[0]);
        ::close(fd[1]);
    }
    // The terminating zero is not sent: "x" is one byte. A failed ASSERT leaves only send(), not
    // the test that called it.
    void send(const char* bytes) { ASSERT_GT(::write(fd[1], bytes, std::strlen(bytes)), 0); }
    void drain() {
        char buffer[64];
        while (::read(fd[0], buffer, sizeof buffer) > 0) {
        }
    }
};

template <class Loop>
class SocketWatches : public ::testing::Test {
protected:
    // Members go in reverse order, the sockets before the loop. The watches and timers are locals
    // of the test bodies, so they are gone before both.
    Loop loop;
    SocketPair pair;
};

using Loops = ::testing::Types<QtEventLoop, HeadlessEventLoop>;
class LoopNames {
public:
    template <class T>
    static std::string GetName(int) {
        // Names the suites SocketWatches/Qt and SocketWatches/Headless; without it gtest would
        // number them.
        return std::is_same_v<T, QtEventLoop> ? "Qt" : "Headless";
    }
};
TYPED_TEST_SUITE(SocketWatches, Loops, LoopNames);

TYPED_TEST(SocketWatches, ReportReadableForAsLongAsDataWaits) {
    std::vector<int> reports;
    auto watch =
        this->loop.watchSocket(this->pair.fd[0], EventLoop::kReadable, [&](int ready) { reports.push_back(ready); });
    SpinAWhile(this->loop);
    EXPECT_TRUE(reports.empty()) << "nothing to read yet";

    this->pair.send("x");
    // Only one byte is sent, so a second report shows that the watch goes by the state of the
    // socket, not by the arrival of data.
    ASSERT_TRUE(Spin(this->loop, [&] { return reports.size() >= 2; })) << "reported again while unread";
    EXPECT_EQ(reports.front(), EventLoop::kReadable);

    this->pair.drain();
    SpinAWhile(this->loop);  // a report already under way
    const std::size_t drained = reports.size();
    SpinAWhile(this->loop);
    EXPECT_EQ(reports.size(), drained);
}

TYPED_TEST(SocketWatches, ReportWritableAndStopWhenNothingIsWatched) {
    int writable = 0;
    // Declared ahead of the assignment because the callback captures it by reference and calls it.
    std::unique_ptr<EventLoop::SocketWatch> watch;
    watch = this->loop.watchSocket(this->pair.fd[0], EventLoop::kWritable, [&](int ready) {
        EXPECT_EQ(ready, EventLoop::kWritable);
        // watch(0) ends the reports but keeps the object, so it can be set again below. One report
        // too many would take the count past 3 and fail the check.
        if (++writable == 3) watch->watch(0);
    });
    ASSERT_TRUE(Spin(this->loop, [&] { return writable == 3; }));
    SpinAWhile(this->loop);
    EXPECT_EQ(writable, 3);

    // Nothing is ever sent, so the reports still carry kWritable alone, as the callback expects.
    // The count is past 3 now, so they are not switched off again.
    watch->watch(EventLoop::kReadable | EventLoop::kWritable);
    ASSERT_TRUE(Spin(this->loop, [&] { return writable > 3; }));
}

TYPED_TEST(SocketWatches, AWatchCanEndFromInsideItsOwnReport) {
    int reports = 0;
    std::unique_ptr<EventLoop::SocketWatch> watch;
    watch = this->loop.watchSocket(this->pair.fd[0], EventLoop::kWritable, [&](int) {
        ++reports;
        // This destroys the watch whose report is still running, so it comes last in the callback.
        watch.reset();
    });
    ASSERT_TRUE(Spin(this->loop, [&] { return watch == nullptr; }));
    SpinAWhile(this->loop);
    EXPECT_EQ(reports, 1);
}

TYPED_TEST(SocketWatches, AHangUpIsReportedAsWhatIsWatched) {
    std::vector<int> reports;
    auto watch =
        this->loop.watchSocket(this->pair.fd[0], EventLoop::kReadable, [&](int ready) { reports.push_back(ready); });
    ::shutdown(this->pair.fd[1], SHUT_RDWR);
    ASSERT_TRUE(Spin(this->loop, [&] { return !reports.empty(); }));
    EXPECT_EQ(reports.front(), EventLoop::kReadable);
}

TYPED_TEST(SocketWatches, AreServedWhileAFetchWaitsButPostedTasksAreHeld) {
    int reports = 0;
    bool task = false;
    auto watch = this->loop.watchSocket(this->pair.fd[0], EventLoop::kReadable, [&](int) {
        // Draining in the same report keeps the count at one; a byte left unread would be reported
        // again.
        ++reports;
        this->pair.drain();
    });
    // Posted before the byte is sent, so the task is held although it was first in line.
    this->loop.post([&] { task = true; });
    this->pair.send("x");
    for (int i = 0; i < 1000 && reports == 0; ++i) {
        this->loop.whileFetching();
        QThread::msleep(1);
    }
    EXPECT_EQ(reports, 1);
    EXPECT_FALSE(task);
    // Held is not lost: the task runs once the loop itself runs.
    ASSERT_TRUE(Spin(this->loop, [&] { return task; }));
}

TYPED_TEST(SocketWatches, ASingleShotTimerFiresOncePerStart) {
    int fired = 0;
    auto timer = this->loop.createSingleShotTimer([&] { ++fired; });
    timer->start(5);
    ASSERT_TRUE(Spin(this->loop, [&] { return fired == 1; }));
    SpinAWhile(this->loop);
    EXPECT_EQ(fired, 1);

    timer->start(0);
    timer->start(0);  // started afresh, not twice
    ASSERT_TRUE(Spin(this->loop, [&] { return fired == 2; }));
    SpinAWhile(this->loop);
    EXPECT_EQ(fired, 2);

    // 20 ms lies well within the 60 ms waited below, so a timer that was not stopped would show up
    // as a third firing.
    timer->start(20);
    timer->stop();
    SpinAWhile(this->loop);
    EXPECT_EQ(fired, 2);
}

TYPED_TEST(SocketWatches, ASingleShotTimerFiresWhileAFetchWaits) {
    int fired = 0;
    auto timer = this->loop.createSingleShotTimer([&] { ++fired; });
    timer->start(1);
    for (int i = 0; i < 1000 && fired == 0; ++i) {
        this->loop.whileFetching();
        QThread::msleep(1);
    }
    EXPECT_EQ(fired, 1);
}

TYPED_TEST(SocketWatches, TellWhetherTheCallerRunsInsideAFetchWait) {
    std::vector<bool> seen;
    auto timer = this->loop.createSingleShotTimer([&] { seen.push_back(this->loop.fetching()); });
    EXPECT_FALSE(this->loop.fetching());
    timer->start(1);
    for (int i = 0; i < 1000 && seen.empty(); ++i) {
        this->loop.whileFetching();
        QThread::msleep(1);
    }
    // The comparison covers both the number of firings, exactly one, and what fetching() said
    // during it.
    EXPECT_EQ(seen, std::vector<bool>{true});
    EXPECT_FALSE(this->loop.fetching());

    timer->start(0);
    ASSERT_TRUE(Spin(this->loop, [&] { return seen.size() == 2; }));
    EXPECT_FALSE(seen.back()) << "a tick of the loop itself is no fetch";
}

TEST(HeadlessEventLoop, AWaitOnSocketsEndsForATaskPostedFromAnotherThread) {
    HeadlessEventLoop loop;
    SocketPair pair;  // nothing is ever sent
    // The empty watch gives the loop a silent socket to wait on, so only the posted task can make
    // the condition true.
    auto watch = loop.watchSocket(pair.fd[0], EventLoop::kReadable, [](int) {});
    std::atomic<bool> ran = false;
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        loop.post([&] { ran = true; });
    });
    // EXPECT and not ASSERT: returning before join() would destroy a running std::thread, which
    // ends the whole program.
    EXPECT_TRUE(loop.runUntil([&] { return ran.load(); }, HeadlessEventLoop::Clock::now() + std::chrono::seconds(10)));
    poster.join();
}

}  // namespace
}  // namespace korvex
