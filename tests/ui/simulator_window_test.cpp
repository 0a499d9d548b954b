// Whole searches in the window, on the libcurl transfer, against the sources
// simulator on 127.0.0.1: what the window shows when a search has ended.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScreen>
#include <QThread>
#include <cctype>

#include "desktop/demo_sources.hpp"
#include "tests/ui/qt_window.hpp"
#include "tests/ui/simulator_window.hpp"
#include "tools/sources-simulator/sources_simulator.hpp"
#include "transport/curl_transfer.hpp"

#ifndef KORVEX_WINDOW_PNG
// A relative name, so the picture lands in the working directory of the run unless the build
// defines another path.
#define KORVEX_WINDOW_PNG "korvex-window.png"
#endif

namespace korvex {
namespace {

using testing::RunUntil;

using simulator::CallSignInfo;
using simulator::Fault;
using simulator::Source;
using simulator::SourcesSimulator;

// The simulator outlives the transfers that talk to it.
class SimulatorTest : public ::testing::Test {
protected:
    // The order matters: requests are kept from before the start so that none is missed, and the
    // window comes last because its constructor asks the running simulator for its sites. The wait
    // uses EXPECT because ASSERT returns from the function, which a constructor does not allow.
    SimulatorTest() {
        sim.setKeepRequests(true);
        sim.start(0);
        qt = std::make_unique<SimulatorWindow>(sim);
        qt->window.show();
        qt->window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&qt->window));
    }
    // Takes the window and its transfers down while the simulator still runs. Left to the members'
    // own destruction, the window would go only after sim.stop().
    ~SimulatorTest() override {
        qt.reset();
        sim.stop();
    }

    SourcesSimulator sim;
    // A pointer, because the window can be built only once the simulator has started, in the
    // constructor's body.
    std::unique_ptr<SimulatorWindow> qt;
};

void ExpectShown(SimulatorWindow& qt, const CallSignInfo& info) {
    // Each name is both the widget's object name and the field of the expected record; it is also
    // printed on failure to tell which label differs.
    const std::pair<const char*, const std::string*> labels[] = {
        {"lblRoepnaam2", &info.lblRoepnaam2},
        {"lblMachtiging2", &info.lblMachtiging2},
        {"lblBeginMachtiging2", &info.lblBeginMachtiging2},
        {"lblEindeMachtiging2", &info.lblEindeMachtiging2},
        {"lblVoornaam2", &info.lblVoornaam2},
        {"lblEmail2", &info.lblEmail2},
        {"lblHomepage2", &info.lblHomepage2},
        {"lblAX252", &info.lblAX252},
        {"lblNaam2", &info.lblNaam2},
        {"lblAdres2", &info.lblAdres2},
        {"lblWoonplaats2", &info.lblWoonplaats2},
        {"lblLand2", &info.lblLand2},
        {"lblRegio2", &info.lblRegio2},
        {"lblTelefoon2", &info.lblTelefoon2},
        {"lblVoortgang", &info.lblVoortgang},
    };
    for (const auto& [name, value] : labels) EXPECT_EQ(qt.shown(name), FromEngine(*value)) << name;
    EXPECT_EQ(qt.caption("Frame1"), FromEngine(info.Frame1));
    EXPECT_EQ(qt.caption("Frame2"), FromEngine(info.Frame2));
    EXPECT_EQ(qt.caption("Frame3"), FromEngine(info.Frame3));
    // The colour is compared only for records that ask for red; for the others it is not looked
    // at.
    if (info.lblTelefoon2Red) {
        EXPECT_EQ(qt.window.findChild<QLabel*>("lblTelefoon2")->palette().color(QPalette::WindowText),
                  QColor(255, 0, 0));
    }
    QLineEdit* box = qt.window.findChild<QLineEdit*>("txtZoekRoepnaam");
    EXPECT_EQ(box->text(), FromEngine(info.txtZoekRoepnaam));
    // The state after a search: the box and the export command, disabled while it ran, are back,
    // and the busy square is gone.
    EXPECT_TRUE(box->isEnabled());
    EXPECT_TRUE(qt.window.mnuKladblok->isEnabled());
    EXPECT_FALSE(qt.window.findChild<QLabel*>("lblVoortgangIndicator")->isVisible());
}

// With KORVEX_SCREEN_DIR set (a run under Xvfb on the xcb platform), saves
// what the X server shows of the window as DIR/name.png, to look at.
void SaveScreen(QWidget& window, const std::string& name) {
    const QString dir = qEnvironmentVariable("KORVEX_SCREEN_DIR");
    if (dir.isEmpty() || window.screen() == nullptr) return;
    // Lets pending paint events run, so that the screen holds the finished window.
    QTest::qWait(50);
    const QRect frame = window.frameGeometry();
    // Grabs from the screen and not from the widget, so the frame drawn by the window manager is
    // in the picture. Names of parameterized tests contain a slash, which would read as a
    // directory in the file name and so becomes an underscore.
    window.screen()
        ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
        .save(dir + "/" + QString::fromStdString(name).replace('/', '_') + ".png");
}

// ---- The demo ------------------------------------------------------------------

// korvex --demo: the window on the demo sources as main starts them (the
// simulator as a program of its own), and PA3XYZ fills it.
TEST(DemoSourcesWindow, APa3xyzSearchFillsTheWindow) {
    // Declared before the window, so it is destroyed after it and the sources outlast the
    // transfers that use them.
    const DemoSources demo(KORVEX_SIMULATOR_EXE);
    SimulatorWindow qt(demo.sites());
    qt.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&qt.window));
    ASSERT_TRUE(qt.search("PA3XYZ")) << "the search did not end";
    // The expected record comes from the table built into this test, while the answers came from
    // the separate simulator program. Should no entry match, the name check below still looks at
    // the result.
    for (const CallSignInfo& info : simulator::CallSigns()) {
        if (info.callSign == "PA3XYZ") ExpectShown(qt, info);
    }
    EXPECT_EQ(qt.shown("lblNaam2"), "J.W. de Vries");
    EXPECT_TRUE(qt.dialogs.preAnswered().empty());
}

// ---- Every built-in call sign -----------------------------------------------

std::vector<CallSignInfo> EndingCallSigns() {
    std::vector<CallSignInfo> list;
    for (const CallSignInfo& info : simulator::CallSigns()) {
        // Entries marked cycle are left out because each one kept goes through search(), which
        // fails the test when no end comes within 10 seconds.
        if (!info.cycle) list.push_back(info);
    }
    return list;
}

class CallSign : public SimulatorTest, public ::testing::WithParamInterface<CallSignInfo> {};

TEST_P(CallSign, SearchShowsTheRecordInTheWindow) {
    const CallSignInfo& info = GetParam();
    ASSERT_TRUE(qt->search(info.callSign)) << "the search did not end";
    ExpectShown(*qt, info);
    EXPECT_TRUE(qt->dialogs.preAnswered().empty());
    SaveScreen(qt->window, ::testing::UnitTest::GetInstance()->current_test_info()->name());
}

INSTANTIATE_TEST_SUITE_P(Simulator, CallSign, ::testing::ValuesIn(EndingCallSigns()), [](const auto& info) {
    // gtest accepts only letters, digits and underscores in these names, so PA3XYZ/P would become
    // PA3XYZP. Names must also be unique: call signs that differ only in dropped characters would
    // clash.
    std::string name;
    for (const char c : info.param.callSign) {
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    }
    return name;
});

// ---- The full record, and a look at it --------------------------------------

TEST_F(SimulatorTest, FullSearchForPA3XYZAndAPictureOfTheWindow) {
    const CallSignInfo* info = simulator::FindCallSign("PA3XYZ");
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(qt->search("PA3XYZ"));
    ExpectShown(*qt, *info);
    EXPECT_EQ(qt->shown("lblRoepnaam2"), "PA3XYZ");
    EXPECT_FALSE(qt->shown("lblNaam2").isEmpty());
    EXPECT_NE(qt->window.findChild<QPlainTextEdit*>("Text1")->toPlainText(), "Text1");  // the raw answer

    // The links now open the found addresses.
    QLabel* email = qt->window.findChild<QLabel*>("lblEmail2");
    // Sent to the window's handle and not to the label, so Qt itself finds the widget under the
    // pointer, as with a real mouse.
    QTest::mouseMove(qt->window.windowHandle(), email->mapTo(&qt->window, email->rect().center()));
    EXPECT_EQ(email->toolTip(), "Stuur PA3XYZ een E-mail.");
    QTest::mouseClick(qt->window.windowHandle(), Qt::LeftButton, {}, email->mapTo(&qt->window, email->rect().center()));
    // The recording shell keeps the address instead of starting a mail program.
    EXPECT_EQ(qt->shell.opened, std::vector<Text>{"Mailto:" + info->lblEmail2});

    // Away from the link, for the picture.
    QWidget* client = qt->window.findChild<QWidget*>("clientArea");
    QTest::mouseMove(qt->window.windowHandle(), client->mapTo(&qt->window, QPoint(212, 5)));
    QTest::qWait(50);
    // grab() renders the widget itself, without the window manager's frame, so this picture does
    // not depend on KORVEX_SCREEN_DIR as the next one does.
    EXPECT_TRUE(qt->window.grab().save(QStringLiteral(KORVEX_WINDOW_PNG))) << KORVEX_WINDOW_PNG;
    SaveScreen(qt->window, "PA3XYZ");
}

// ---- The busy square while the association is awaited ----------------------

TEST_F(SimulatorTest, TheBusySquareBlinksWhileTheAssociationAnswerIsAwaited) {
    // Set before the typing, so the association's answer is late from the first request. The 2.5
    // seconds are the time in which the square has to blink.
    sim.setSlowAnswerDelayMs(2500);
    sim.setFault(Source::Veron, Fault::SlowAnswer);
    struct Seen {
        int shown = 0;
        int hiddenAfterShown = 0;
    };
    auto seen = std::make_shared<Seen>();
    const Subscription square = qt->form.weergave.lblVoortgangIndicatorVisible.observe([seen](bool visible) {
        if (visible) {
            // A hide before the first show is not counted, so one hiddenAfterShown proves a full
            // blink: hidden, shown, hidden gives 1 and 1.
            ++seen->shown;
        } else if (seen->shown > 0) {
            ++seen->hiddenAfterShown;
        }
    });
    // Relies on setKeepRequests(true) in the fixture; otherwise there would be no requests to look
    // through.
    const auto associationAsked = [&] {
        for (const auto& request : sim.requests()) {
            if (request.source == Source::Veron) return true;
        }
        return false;
    };

    // Typed here and not through search(), which would return only after the search had ended. The
    // sixth character starts it, so no Enter is needed.
    QTest::keyClicks(qt->window.findChild<QLineEdit*>("txtZoekRoepnaam"), "PA3XYZ");
    ASSERT_TRUE(qt->form.searching());
    ASSERT_TRUE(RunUntil(associationAsked, 3000));
    // On and off again while the answer is on its way.
    ASSERT_TRUE(RunUntil([&] { return seen->hiddenAfterShown >= 1 || !qt->form.searching(); }, 5000));
    // The wait above also stops when the search ends, so this tells a blink apart from an answer
    // that came too soon.
    EXPECT_TRUE(qt->form.searching()) << "the answer came before the square blinked";
    EXPECT_GE(seen->shown, 1);
    EXPECT_GE(seen->hiddenAfterShown, 1);

    // The limit exceeds the 2.5 second delay. A late answer must still give the same full record
    // as a prompt one.
    ASSERT_TRUE(RunUntil([&] { return !qt->form.searching(); }, 5000));
    ExpectShown(*qt, *simulator::FindCallSign("PA3XYZ"));
}

}  // namespace
}  // namespace korvex
