// The window on the libcurl transfer against sources whose redirects never
// end, every answer held just under the time-out: one typed call sign ends
// within its budget, and the window takes input again.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <chrono>

#include "tests/apps/hostile_answers.hpp"
#include "tests/ui/qt_window.hpp"
#include "transport/curl_transfer.hpp"

namespace korvex {
namespace {

using testing::HostileServer;
using testing::RunUntil;

TEST(HostileWindow, BothRedirectsWithoutEndGiveTheWindowBackWithinTheBudget) {
    constexpr int kTimeoutSeconds = 1;
    // Ten time-outs and five seconds.
    const auto budget = std::chrono::milliseconds(15000);
    HostileServer server;
    EndlessRedirects(server, 850);

    QtEventLoop loop;
    QtDialogs dialogs;
    testing::RecordingShell shell;
    TransferOptions options;
    options.transferTimeoutMs = kTimeoutSeconds * 1000;
    CurlTransfer inet1(loop, options);
    CurlTransfer inet(loop, options);
    Form form(Ports{inet1, inet, loop, dialogs, shell}, ParseSites(server.sitesIni(kTimeoutSeconds), "sites.ini"));
    testing::TempDirectory dir;
    testing::RecordingEditor editor;
    frmKorvex window(form, editor, testing::PlacesIn(dir.path()));
    dialogs.setWindow(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QLineEdit* box = window.findChild<QLineEdit*>("txtZoekRoepnaam");

    QElapsedTimer clock;
    clock.start();
    // The sixth key starts the search; the chain's synchronous half runs
    // inside it.
    QTest::keyClicks(box, "pa3xyz");
    // Within the budget and the one fetch that may run past it, with room
    // for a loaded machine.
    const int bound = static_cast<int>(budget.count()) + kTimeoutSeconds * 1000 + 2000;
    EXPECT_TRUE(RunUntil([&] { return box->isEnabled(); }, bound - static_cast<int>(clock.elapsed())));
    const qint64 tookMs = clock.elapsed();
    EXPECT_LT(tookMs, bound);
    EXPECT_LE(server.requests(testing::Source::Ezat), 10);
    EXPECT_EQ(form.weergave.lblVoortgang, "Zoeken gereed");
    int fetches = 0;
    for (const testing::Source source : testing::kAllSources) fetches += server.requests(source);
    RecordProperty("milliseconds", std::to_string(tookMs));
    RecordProperty("fetches", std::to_string(fetches));

    // The box takes keys again: what the search left in it deleted, then a
    // new call sign begun.
    EXPECT_TRUE(box->hasFocus());
    for (int i = 0; i < 6; ++i) QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, "pa");
    EXPECT_EQ(box->text(), "PA");
}

}  // namespace
}  // namespace korvex
