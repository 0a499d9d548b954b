// Following in the window with the page cache, as main puts it together: a
// station selected again shows what the cache keeps and asks no source, a
// call sign typed asks the sources, and what goes wrong with the cache is
// in the caption.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cache/cached_curl_transfers.hpp"
#include "cache/cached_searches.hpp"
#include "follow/follow_search.hpp"
#include "follow/follower.hpp"
#include "tests/ui/qt_window.hpp"
#include "tools/follow-sender/sender.hpp"
#include "tools/sources-simulator/sources_simulator.hpp"
#include "ui/follow_control.hpp"

namespace korvex {
namespace {

using namespace std::chrono_literals;
using testing::RunUntil;

// Runs the window, the follow control and the page cache together against a simulator of the
// sources, and judges the cache by which requests still reach the simulator. A test calls follow()
// to build the window and its sender, then select() to send a call in growing status messages; the
// control hands the call to the cached searches, which work on the form, whose transfers go
// through the cache. Trouble with the store comes back through a callback into the control's state
// line. The simulator has to run before the window is built, since the window takes its sites from
// it.
struct CachedFollowingWindow {
    CachedFollowingWindow(const simulator::SourcesSimulator& sim, const std::filesystem::path& store)
        : sites(ParseSites(sim.sitesIni(2), "sites.ini")),
          transfers(loop, TransferOptions{1000, 5000}, sites,
                    cache::MakePageStore(sites, store,
                                         [this](const cache::StoreNotice& notice) {
                                             // note is empty until the constructor body sets it
                                             // and again once the destructor has cleared it. A
                                             // notice in either stretch is dropped, where calling
                                             // an empty std::function would throw.
                                             if (note) note(notice.trouble);
                                         })),
          form(Ports{transfers.inet1(), transfers.inet(), loop, dialogs, shell}, sites),
          searches(form, transfers.cache()),
          window(form, editor, testing::PlacesIn(dir.path())),
          control(window, form, dir.path() / "korvex.ini",
                  [this](const Text& callSign) { searches.typeReading(callSign); }) {
        dialogs.setWindow(&window);
        note = [this](cache::Trouble trouble) { control.setNote(QString::fromStdString(cache::CaptionNote(trouble))); };
    }

    // The caption goes before the cache, which writes its last answers as
    // it goes.
    ~CachedFollowingWindow() { note = nullptr; }

    testing::TempDirectory dir;
    testing::RecordingEditor editor;
    QtEventLoop loop;
    QtDialogs dialogs;
    testing::RecordingShell shell;
    // Declared before transfers, so it exists before the store's callback can read it and outlives
    // the cache.
    std::function<void(cache::Trouble)> note;
    Sites sites;
    cache::CachedCurlTransfers transfers;
    Form form;
    cache::CachedSearches searches;
    frmKorvex window;
    // Declared last and so destroyed first, while the window and the form it was given still
    // stand.
    FollowControl control;
};

class CachedFollowWindowTest : public ::testing::Test {
protected:
    CachedFollowWindowTest() {
        sim.setKeepRequests(true);
        sim.start(0);
    }
    ~CachedFollowWindowTest() override {
        // The window's transfers point at the simulator, so the window goes before the simulator
        // stops.
        qt.reset();
        sim.stop();
    }

    // A failing ASSERT in here only leaves this method; the test that called it goes on.
    void follow(const std::filesystem::path& store) {
        qt = std::make_unique<CachedFollowingWindow>(sim, store);
        qt->window.show();
        follow::Endpoint any;
        // Port 0 lets the system pick a free port, so the sender below asks the follower which
        // endpoint it got.
        any.port = 0;
        ASSERT_TRUE(qt->control.apply(FollowSetting{true, any, 300ms, {}}, false));
        sender = std::make_unique<follow::UdpSender>(qt->control.follower()->endpoint());
        wsjtx = std::make_unique<follow::Station>(*sender, "WSJT-X");
        wsjtx->heartbeat();
        ASSERT_TRUE(RunUntil([&] { return qt->control.follower()->senders().size() == 1; }));
    }

    // The DX call typed key by key, left standing until its search (if any)
    // has ended.
    void select(const std::string& call) {
        // PA3XYZ goes out as P, PA, PA3 and so on, 30 ms apart: shorter than the 300 ms set in
        // follow(), which the wait of 500 ms after the last one exceeds.
        for (std::size_t n = 1; n <= call.size(); ++n) {
            wsjtx->status(call.substr(0, n));
            QTest::qWait(30);
        }
        QTest::qWait(500);
        RunUntil([&] { return !qt->form.searching() && !qt->control.search().pending(); }, 10000);
    }

    std::vector<std::string> searched() const {
        std::vector<std::string> calls;
        for (const auto& request : sim.requests()) {
            if (request.source == simulator::Source::Ezat) {
                // Skips the 9 characters of the field's name and takes the rest, so the field must
                // be present and stand last in the query.
                calls.push_back(request.query.substr(request.query.find("roepnaam=") + 9));
            }
        }
        return calls;
    }

    QString shown(const char* label) const { return qt->window.findChild<QLabel*>(label)->text(); }

    testing::TempDirectory dir;
    simulator::SourcesSimulator sim;
    std::unique_ptr<CachedFollowingWindow> qt;
    std::unique_ptr<follow::UdpSender> sender;
    std::unique_ptr<follow::Station> wsjtx;
};

TEST_F(CachedFollowWindowTest, AStationSelectedAgainShowsFromTheCacheAndATypedOneAsksTheSources) {
    follow(dir.path() / "korvex" / "pages.sqlite");
    // PE1ALI in between replaces what the window shows, so the last PA3XYZ has to be filled in
    // anew.
    for (const char* call : {"PA3XYZ", "PE1ALI", "PA3XYZ"}) select(call);
    EXPECT_EQ(searched(), (std::vector<std::string>{"PA3XYZ", "PE1ALI"}));
    const simulator::CallSignInfo* shownNow = simulator::FindCallSign("PA3XYZ");
    EXPECT_EQ(shown("lblNaam2"), FromEngine(shownNow->lblNaam2));
    EXPECT_EQ(shown("lblTelefoon2"), FromEngine(shownNow->lblTelefoon2));
    EXPECT_EQ(shown("lblVoortgang"), "Zoeken gereed");
    EXPECT_TRUE(qt->window.findChild<QLineEdit*>("txtZoekRoepnaam")->isEnabled());

    sim.clearRequests();
    // The cache already keeps PE1ALI from the loop above, so a request for it shows that typing
    // passes the cache by.
    QTest::keyClicks(qt->window.findChild<QLineEdit*>("txtZoekRoepnaam"), "PE1ALI");
    ASSERT_TRUE(RunUntil([&] { return !qt->form.searching(); }, 10000));
    EXPECT_EQ(searched(), std::vector<std::string>{"PE1ALI"}) << "typed: the sources are asked";
    EXPECT_FALSE(qt->control.stateText().contains("paginacache")) << "no note";
}

TEST_F(CachedFollowWindowTest, AStoreSetAsideIsNotedInTheStateLineWhileFollowing) {
    const std::filesystem::path store = dir.path() / "korvex" / "pages.sqlite";
    std::filesystem::create_directories(store.parent_path());
    // No SQLite file starts like this. The temporary stream closes at the end of the statement,
    // before follow() opens the store.
    std::ofstream(store) << std::string(5000, '#');
    follow(store);
    select("PA3XYZ");
    EXPECT_EQ(searched(), std::vector<std::string>{"PA3XYZ"});
    ASSERT_TRUE(RunUntil([&] { return qt->control.stateText().endsWith("\npaginacache opzijgezet"); }))
        << qt->control.stateText().toStdString();
    EXPECT_EQ(qt->window.windowTitle(), "Korvex versie 1.0.22 ");
    EXPECT_EQ(shown("lblNaam2"), FromEngine(simulator::FindCallSign("PA3XYZ")->lblNaam2));

    qt->control.apply(FollowSetting{}, false);
    EXPECT_FALSE(qt->control.stateLine->isVisible()) << "the note belongs to following";
}

}  // namespace
}  // namespace korvex
