// The window on the libcurl transfer and a loopback server: a synchronous
// fetch keeps the window painting and the busy square blinking, and holds
// posted tasks until it returns.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/loopback_server.hpp"
#include "tests/ui/qt_window.hpp"
#include "transport/curl_transfer.hpp"

namespace korvex {
namespace {

using testing::RunUntil;

using testing::LoopbackServer;

// The licence registry answers slowly, and says the call sign is not
// registered: the search ends after that one synchronous fetch.
class SlowRegistry : public ::testing::Test {
protected:
    SlowRegistry()
        : server([this](httplib::Server& s) {
              s.Get("/callbook/cgi-bin/callboek.cgi", [this](const httplib::Request&, httplib::Response& res) {
                  ++asked;
                  // Long enough for the busy square to come up while the
                  // fetch waits (it shows 500 ms after the search starts).
                  for (int i = 0; i < 150 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                  res.set_content("<html>Deze roepnaam komt niet voor</html>", "text/html");
              });
          }) {}

    Sites sites() const {
        Sites s;
        s.ezat = s.kadolt = s.satalias = s.veron = s.telefoongids = server.host();
        s.timeoutSeconds = 5;
        return s;
    }

    std::atomic<int> asked{0};
    std::atomic<bool> release{false};
    LoopbackServer server;
};

TEST_F(SlowRegistry, TheBusySquareComesUpAndIsPaintedWhileTheFetchWaits) {
    QtEventLoop loop;
    QtDialogs dialogs;
    testing::RecordingShell shell;
    CurlTransfer inet1(loop, {1000, 5000});
    CurlTransfer inet(loop, {1000, 5000});
    Form form(Ports{inet1, inet, loop, dialogs, shell}, sites());
    testing::TempDirectory dir;
    testing::RecordingEditor editor;
    frmKorvex window(form, editor, testing::PlacesIn(dir.path()));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QLabel* square = window.findChild<QLabel*>("lblVoortgangIndicator");

    struct Seen {
        bool squareShownWhileFetching = false;
        bool squarePaintedWhileFetching = false;
        bool taskRan = false;
        bool taskRanWhileFetching = true;
        bool searchOverWhenTaskRan = false;
    } seen;
    const Subscription squareShown = form.weergave.lblVoortgangIndicatorVisible.observe([&](bool visible) {
        if (!visible || !loop.fetching()) return;
        seen.squareShownWhileFetching = true;
        // A task posted during the fetch waits until the fetch is over.
        loop.post([&] {
            seen.taskRan = true;
            seen.taskRanWhileFetching = loop.fetching();
            seen.searchOverWhenTaskRan = !form.searching();
        });
    });
    // Once the square has been painted during the fetch, the server may
    // answer.
    struct PaintSpy : QObject {
        QtEventLoop* loop;
        bool* painted;
        std::atomic<bool>* release;
        PaintSpy(QtEventLoop* l, bool* p, std::atomic<bool>* r) : loop(l), painted(p), release(r) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint && loop->fetching()) *painted = *release = true;
            return false;
        }
    } spy(&loop, &seen.squarePaintedWhileFetching, &release);
    square->installEventFilter(&spy);
    QTest::keyClicks(window.findChild<QLineEdit*>("txtZoekRoepnaam"), "pa3xyz");
    // The whole first half ran inside the key press: the fetch is over.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(seen.squareShownWhileFetching);
    EXPECT_TRUE(seen.squarePaintedWhileFetching);
    EXPECT_EQ(form.weergave.Frame1, "Roepnaam komt niet voor bij EZ/AT.");
    EXPECT_FALSE(square->isVisible());
    EXPECT_FALSE(seen.taskRan);

    ASSERT_TRUE(RunUntil([&] { return seen.taskRan; }));
    EXPECT_FALSE(seen.taskRanWhileFetching);
    EXPECT_TRUE(seen.searchOverWhenTaskRan);
    square->removeEventFilter(&spy);
}

}  // namespace
}  // namespace korvex
