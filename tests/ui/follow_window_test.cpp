// Following in the window: the menu entry with its dialog, the caption, the
// choice in korvex.ini, and whole searches of the DX calls that a sender
// types, on the libcurl transfer against the sources simulator.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <fstream>
#include <sstream>

#include "codec/windows1252.hpp"
#include "desktop/profile_file.hpp"
#include "follow/follow_search.hpp"
#include "follow/follower.hpp"
#include "follow/logged_datagrams.hpp"
#include "tests/ui/qt_window.hpp"
#include "tests/ui/simulator_window.hpp"
#include "tools/follow-sender/sender.hpp"
#include "tools/sources-simulator/sources_simulator.hpp"
#include "transport/curl_transfer.hpp"
#include "ui/follow_control.hpp"

namespace korvex {
namespace {

using namespace std::chrono_literals;
using testing::RunUntil;

// The program as main puts it together, following, on the simulator's
// sites.
struct FollowingWindow : SimulatorWindow {
    // The base is built first, so the window, form and directory exist before the control is given
    // them. On destruction the control goes before they do.
    explicit FollowingWindow(simulator::SourcesSimulator& sim)
        : SimulatorWindow(sim), control(window, form, dir.path() / "korvex.ini") {}

    // A korvex.ini that does not exist reads as an empty string, so comparing with "" checks that
    // nothing has been stored.
    std::string ini() const {
        std::ifstream file(dir.path() / "korvex.ini");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    FollowControl control;
};

// The 300 ms keep the tests short; a setting read from a file without SETTLE has 1500 ms. type()
// waits 500 ms, which is longer than this default.
FollowSetting On(const follow::Endpoint& endpoint, std::chrono::milliseconds settle = 300ms) {
    return FollowSetting{true, endpoint, settle, {}};
}

// With port 0 the system picks a free port when the socket is bound, so the real one has to be
// read back from the follower's or socket's endpoint().
follow::Endpoint AnyLoopbackPort() {
    follow::Endpoint endpoint;
    endpoint.port = 0;
    return endpoint;
}

// A port nothing listens on just now: one the system hands out, given back.
follow::Endpoint FreePort() {
    // The endpoint is copied for the caller before the probe goes out of scope and gives the port
    // back. Tests use this where the address must be known as text before following starts, as in
    // a dialog's answer.
    const follow::UdpSocket probe(AnyLoopbackPort());
    return probe.endpoint();
}

// Every test gets its own simulator and window. The simulator is started first because the window
// is built on its sites, and searched() later reads from it what the window asked.
class FollowWindowTest : public ::testing::Test {
protected:
    FollowWindowTest() {
        // searched() depends on the kept requests, so keeping is switched on before the simulator
        // can receive any.
        sim.setKeepRequests(true);
        sim.start(0);
        qt = std::make_unique<FollowingWindow>(sim);
        qt->window.show();
        qt->window.activateWindow();
        // An ASSERT returns from the function it is in, which a constructor does not allow, so a
        // window that fails to become active is only reported here.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&qt->window));
    }
    ~FollowWindowTest() override {
        // The window goes explicitly, because members are destroyed only after this body: without
        // the reset the simulator would stop while a window might still be asking it.
        qt.reset();
        sim.stop();
    }

    // Key by key, the Qt loop running between the keys as it does while the
    // operator types; then the call stands until it has settled and its
    // search (if any) has ended.
    void type(follow::Station& station, const std::string& call) {
        keys(station, call);
        // The condition below also holds when no search has begun yet, so the settling time has to
        // pass first. A timeout of RunUntil is not reported here; it shows in the checks that
        // follow.
        QTest::qWait(500);
        RunUntil([&] { return !qt->form.searching() && !qt->control.search().pending(); }, 10000);
    }
    void keys(follow::Station& station, const std::string& call) {
        // Sends every prefix, as typing does: PA3XYZ goes out as P, PA, PA3, PA3X, PA3XY and
        // PA3XYZ. The 30 ms between them are far below the settling time, so the unfinished calls
        // should not be searched.
        for (std::size_t n = 1; n <= call.size(); ++n) {
            station.status(call.substr(0, n));
            QTest::qWait(30);
        }
    }

    // Counts only the requests to one source, since a search can ask several, which makes one
    // entry for each time that source was asked. The query is taken from behind the 9 characters
    // of "roepnaam=" to its end, so that parameter has to be present and last.
    std::vector<std::string> searched() const {
        std::vector<std::string> calls;
        for (const auto& request : sim.requests()) {
            if (request.source != simulator::Source::Ezat) continue;
            calls.push_back(request.query.substr(request.query.find("roepnaam=") + 9));
        }
        return calls;
    }

    simulator::SourcesSimulator sim;
    std::unique_ptr<FollowingWindow> qt;
};

TEST_F(FollowWindowTest, TheFourCallsOfTheOperatorAreSearchedAndTheStateLineSaysWhoIsFollowed) {
    // Kept to check at the end that switching off gives the window back its exact size, after the
    // state line has made it higher but not wider.
    const QSize unfollowed = qt->window.size();
    // The false keeps this choice out of korvex.ini, as an address from the command line; the
    // check on ini() further down relies on it.
    ASSERT_TRUE(qt->control.apply(On(AnyLoopbackPort()), false));
    const follow::Endpoint at = qt->control.follower()->endpoint();
    const QString port = QString::number(at.port);
    EXPECT_EQ(qt->control.stateText(), "Volgt 127.0.0.1:" + port);
    EXPECT_EQ(qt->window.windowTitle(), "Korvex versie 1.0.22 ") << "the caption is the program's own";
    EXPECT_TRUE(qt->control.stateLine->isVisible());
    EXPECT_EQ(qt->window.width(), unfollowed.width());
    EXPECT_GT(qt->window.height(), unfollowed.height());
    EXPECT_TRUE(qt->control.followAction->isChecked());

    follow::UdpSender sender(at);
    follow::Station wsjtx(sender, "WSJT-X");
    wsjtx.heartbeat();
    wsjtx.startUp();
    ASSERT_TRUE(RunUntil([&] { return qt->control.stateText() == "Volgt WSJT-X op 127.0.0.1:" + port; }));

    for (const char* call : {"PA3XYZ", "PE1ALI", "DL1ABC", "PA3XYZ/P"}) type(wsjtx, call);
    // Four calls leave three queries: DL1ABC is not searched, and PA3XYZ/P is asked as PA3XYZ.
    // That last search is also why the fields below must show the record of PA3XYZ.
    EXPECT_EQ(searched(), (std::vector<std::string>{"PA3XYZ", "PE1ALI", "PA3XYZ"}));
    const simulator::CallSignInfo* shown = simulator::FindCallSign("PA3XYZ");
    EXPECT_EQ(qt->window.findChild<QLabel*>("lblNaam2")->text(), FromEngine(shown->lblNaam2));
    EXPECT_EQ(qt->window.findChild<QLabel*>("lblTelefoon2")->text(), FromEngine(shown->lblTelefoon2));
    EXPECT_EQ(qt->window.findChild<QLabel*>("lblVoortgang")->text(), "Zoeken gereed");
    EXPECT_TRUE(qt->dialogs.preAnswered().empty()) << "the foreign call showed no box";
    EXPECT_TRUE(qt->window.findChild<QLineEdit*>("txtZoekRoepnaam")->isEnabled());

    wsjtx.close();
    // Once the sender has closed, its name leaves the state line while following itself goes on.
    ASSERT_TRUE(RunUntil([&] { return qt->control.stateText() == "Volgt 127.0.0.1:" + port; }));
    EXPECT_EQ(qt->ini(), "") << "the command line's choice is not stored";
    // A default FollowSetting is switched off, so applying it ends following.
    qt->control.apply(FollowSetting{}, false);
    EXPECT_FALSE(qt->control.stateLine->isVisible());
    EXPECT_EQ(qt->window.size(), unfollowed);
}

TEST_F(FollowWindowTest, ASearchTypedInTheWindowStillWorksWhileFollowing) {
    ASSERT_TRUE(qt->control.apply(On(AnyLoopbackPort()), false));
    follow::UdpSender sender(qt->control.follower()->endpoint());
    follow::Station wsjtx(sender);
    type(wsjtx, "PA3XYZ");
    // No Return follows: the search has to start from the typing alone, and searched() below
    // proves that it did, between the two followed calls.
    QTest::keyClicks(qt->window.findChild<QLineEdit*>("txtZoekRoepnaam"), "PD0NON");
    ASSERT_TRUE(RunUntil([&] { return !qt->form.searching(); }, 10000));
    EXPECT_EQ(qt->window.findChild<QLabel*>("lblRoepnaam2")->text(), "PD0NON");
    type(wsjtx, "PE1ALI");
    EXPECT_EQ(searched(), (std::vector<std::string>{"PA3XYZ", "PD0NON", "PE1ALI"}));
}

TEST_F(FollowWindowTest, AModalBoxHoldsTheFollowSearchUntilItCloses) {
    ASSERT_TRUE(qt->control.apply(On(AnyLoopbackPort()), false));
    follow::UdpSender sender(qt->control.follower()->endpoint());
    follow::Station wsjtx(sender);
    QMessageBox box(QMessageBox::NoIcon, "Korvex", "Over", QMessageBox::Ok, &qt->window);
    // open() returns at once, where exec() would block, so the test can go on sending while the
    // box is up.
    box.open();
    ASSERT_TRUE(RunUntil([] { return QApplication::activeModalWidget() != nullptr; }));
    keys(wsjtx, "PE1ALI");
    // Well beyond the 300 ms of settling, so by now only the box can be what holds the call back.
    QTest::qWait(1000);
    EXPECT_EQ(qt->control.search().pending(), "PE1ALI");
    EXPECT_TRUE(searched().empty());
    box.accept();
    // Waits for a request as well as for the end of the search, because "not searching" is already
    // true before the held search begins.
    ASSERT_TRUE(RunUntil([&] { return !searched().empty() && !qt->form.searching(); }, 10000));
    EXPECT_EQ(searched(), std::vector<std::string>{"PE1ALI"});
}

// ---- The menu entry and the choice in korvex.ini ------------------------

TEST_F(FollowWindowTest, TheMenuEntryAsksTheAddressAndTheChoiceIsStoredInItsOwnSection) {
    const follow::Endpoint free = FreePort();
    QStringList asked;
    // Stands in for the real dialog: it notes the address offered and answers with a free port,
    // leaving the forward and the log empty.
    qt->control.askFollow = [&](const FollowDialogAnswer& current) -> std::optional<FollowDialogAnswer> {
        asked << current.address;
        return FollowDialogAnswer{QString::fromStdString(free.text()), {}, {}};
    };
    EXPECT_EQ(qt->control.followMenu->title(), "&Volgen");
    EXPECT_EQ(qt->control.followAction->text(), "&WSJT-X/JTDX volgen...");
    // Behind the window's own menus, before Help.
    const QList<QAction*> menus = qt->window.menuBar()->actions();
    ASSERT_GE(menus.size(), 2);
    EXPECT_EQ(menus.at(menus.size() - 2), qt->control.followMenu->menuAction());
    EXPECT_EQ(menus.back(), qt->window.mnuHelp->menuAction());

    qt->control.followAction->trigger();
    // Nothing has been stored yet, so the default address is offered.
    EXPECT_EQ(asked, QStringList{"127.0.0.1:2237"});
    ASSERT_TRUE(qt->control.following());
    EXPECT_TRUE(qt->control.followAction->isChecked());
    EXPECT_EQ(qt->control.follower()->endpoint(), free);
    EXPECT_EQ(qt->control.stateText(), QString::fromStdString("Volgt " + free.text()));
    // An empty forward and an empty log get no line in the section.
    EXPECT_EQ(qt->ini(), "[FOLLOW]\nENABLED=1\nADDRESS=" + free.text() + "\n");

    qt->control.followAction->trigger();  // off
    EXPECT_FALSE(qt->control.following());
    EXPECT_FALSE(qt->control.followAction->isChecked());
    EXPECT_EQ(qt->window.windowTitle(), "Korvex versie 1.0.22 ");
    // Switching off changes only ENABLED. The address stays in the file, so that the next dialog
    // can offer it.
    EXPECT_EQ(qt->ini(), "[FOLLOW]\nENABLED=0\nADDRESS=" + free.text() + "\n");

    qt->control.followAction->trigger();  // on again: the stored address is offered
    EXPECT_EQ(asked.back(), QString::fromStdString(free.text()));
    EXPECT_TRUE(qt->control.following());

    // The position store writes its own section and leaves this one alone.
    qt->window.close();
    EXPECT_NE(qt->ini().find("[SCREENPOS]"), std::string::npos);
    EXPECT_NE(qt->ini().find("[FOLLOW]\nENABLED=1\nADDRESS=" + free.text() + "\n"), std::string::npos);
    // The file has no SETTLE line, so the setting reads back with the default of 1500 ms.
    EXPECT_EQ(ReadFollowSetting((qt->dir.path() / "korvex.ini").string()), (FollowSetting{true, free, 1500ms, {}}));
}

TEST_F(FollowWindowTest, CancellingTheDialogLeavesFollowingOffAndStoresNothing) {
    qt->control.askFollow = [](const FollowDialogAnswer&) -> std::optional<FollowDialogAnswer> { return std::nullopt; };
    qt->control.followAction->trigger();
    EXPECT_FALSE(qt->control.following());
    // A checkable QAction flips its mark when it is triggered, so after a cancel the control has
    // to clear it again.
    EXPECT_FALSE(qt->control.followAction->isChecked());
    EXPECT_EQ(qt->window.windowTitle(), "Korvex versie 1.0.22 ");
    // Cancelling does not write even ENABLED=0, unlike a start that fails on a port in use.
    EXPECT_EQ(qt->ini(), "");
}

TEST_F(FollowWindowTest, AMalformedAddressIsToldAndAskedAgain) {
    const follow::Endpoint free = FreePort();
    // Each time the dialog is asked it takes one answer, first the malformed one and then a good
    // one. A third question would find the list empty.
    QStringList answers = {"wsjtx:2237", QString::fromStdString(free.text())};
    QStringList offered;
    qt->control.askFollow = [&](const FollowDialogAnswer& current) -> std::optional<FollowDialogAnswer> {
        offered << current.address;
        return FollowDialogAnswer{answers.takeFirst(), {}, {}};
    };
    // Queued so that the complaint is recorded instead of shown; a real box would block the test.
    qt->dialogs.setNextAnswer(Answer::OK);
    qt->control.followAction->trigger();
    ASSERT_EQ(qt->dialogs.preAnswered().size(), 1u);
    EXPECT_EQ(qt->dialogs.preAnswered()[0].prompt,
              "\"wsjtx:2237\" is geen adres om op te volgen. Geef [ADRES:]POORT, zoals 2237, 127.0.0.1:2237 of "
              "239.255.0.1:2237.");
    EXPECT_EQ(qt->dialogs.preAnswered()[0].title, "Korvex volgen");
    // The second time the rejected text is offered, not the default, so the user can correct what
    // was typed.
    EXPECT_EQ(offered, (QStringList{"127.0.0.1:2237", "wsjtx:2237"}));
    EXPECT_TRUE(qt->control.following());
}

TEST_F(FollowWindowTest, APortThatIsTakenIsToldAndFollowingStaysOff) {
    // The socket lives to the end of the test and keeps the port taken while the control tries to
    // listen on it.
    const follow::UdpSocket taken(AnyLoopbackPort());
    qt->control.askFollow = [&](const FollowDialogAnswer&) -> std::optional<FollowDialogAnswer> {
        return FollowDialogAnswer{QString::fromStdString(taken.endpoint().text()), {}, {}};
    };
    qt->dialogs.setNextAnswer(Answer::OK);
    qt->control.followAction->trigger();
    EXPECT_FALSE(qt->control.following());
    EXPECT_FALSE(qt->control.followAction->isChecked());
    ASSERT_EQ(qt->dialogs.preAnswered().size(), 1u);
    EXPECT_EQ(qt->dialogs.preAnswered()[0].prompt, "Kan niet luisteren op " + taken.endpoint().text() +
                                                       ": de poort is al in gebruik door een ander programma");
    EXPECT_EQ(qt->ini(), "[FOLLOW]\nENABLED=0\nADDRESS=127.0.0.1:2237\n") << "the address that failed is not stored";
}

// ---- Forwarding from the window ----------------------------------------

// WSJT-X → the window → a logbook program: the dialog asks for the forward
// and the log, a contact logged with an empty name arrives with the name
// found, and the state line tells it.
TEST_F(FollowWindowTest, TheDialogForwardsAndTheLoggedContactIsShownInTheStateLine) {
    // The listening address goes into the dialog as text, so it must be known beforehand. The
    // logbook's socket is already open here and can simply be asked for the port it got.
    const follow::Endpoint listen = FreePort();
    follow::UdpSocket logbook(AnyLoopbackPort());
    const std::string log = (qt->dir.path() / "gelogd.adi").string();
    qt->control.askFollow = [&](const FollowDialogAnswer&) -> std::optional<FollowDialogAnswer> {
        // The forward is given as a port alone; the file checked below must hold it completed to a
        // full address.
        return FollowDialogAnswer{QString::fromStdString(listen.text()), QString::number(logbook.endpoint().port),
                                  QString::fromStdString(log)};
    };
    qt->control.followAction->trigger();
    ASSERT_TRUE(qt->control.following());
    EXPECT_EQ(qt->ini(), "[FOLLOW]\nENABLED=1\nADDRESS=" + listen.text() + "\nFORWARD=" + logbook.endpoint().text() +
                             "\nLOG=" + log + "\n");
    follow::UdpSender sender(listen);
    follow::Station wsjtx(sender, "WSJT-X", 2);
    type(wsjtx, "PA3XYZ");
    wsjtx.logContact({});
    std::vector<std::string> arrived;
    ASSERT_TRUE(RunUntil(
        [&] {
            // The buffer is larger than the biggest UDP payload, so no datagram is cut off.
            // MSG_DONTWAIT matters because the window that does the forwarding runs in this same
            // thread: a blocking recv would stop the loop it needs.
            char buffer[65536];
            const ssize_t n = recv(logbook.fd(), buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) arrived.emplace_back(buffer, static_cast<std::size_t>(n));
            // A WSJT-X message starts with three big-endian 32-bit fields, magic number, schema
            // and type, so offset 11 is the low byte of the type. The wait ends at a message of
            // type 12; the one of type 5, picked out below, must have arrived by then.
            return !arrived.empty() && arrived.back()[11] == 12;
        },
        10000));
    const auto named = std::find_if(arrived.begin(), arrived.end(), [](const std::string& d) { return d[11] == 5; });
    ASSERT_NE(named, arrived.end());
    EXPECT_EQ(follow::ReadLoggedDatagram(*named)->value,
              std::optional<std::string>(Windows1252ToUtf8(simulator::FindCallSign("PA3XYZ")->lblNaam2)));
    ASSERT_TRUE(RunUntil([&] { return qt->control.stateText().contains("Gelogd: PA3XYZ, naam aangevuld"); }))
        << qt->control.stateText().toStdString();
    EXPECT_EQ(qt->control.stateText(), "Volgt WSJT-X op " + QString::fromStdString(listen.text()) +
                                           ", stuurt door naar " + QString::fromStdString(logbook.endpoint().text()) +
                                           ", bewaart in " + QString::fromStdString(log) +
                                           "\nGelogd: PA3XYZ, naam aangevuld");
    EXPECT_EQ(searched(), std::vector<std::string>{"PA3XYZ"}) << "filled from the search that was shown";
    EXPECT_EQ(qt->window.findChild<QLabel*>("lblNaam2")->text(),
              FromEngine(simulator::FindCallSign("PA3XYZ")->lblNaam2))
        << "the fields of the search keep what it found";
}

TEST_F(FollowWindowTest, TheDialogOffersTheAddressInUseAndRefusesAForwardToItself) {
    const follow::Endpoint listen = FreePort();
    FollowSetting thisRun = On(listen);
    ASSERT_TRUE(qt->control.apply(thisRun, false));  // as --follow PORT does
    std::vector<FollowDialogAnswer> offered;
    qt->control.askFollow = [&](const FollowDialogAnswer& current) -> std::optional<FollowDialogAnswer> {
        offered.push_back(current);
        // The first answer forwards to the very address that is followed, which must be refused.
        // The second cancels, which ends the asking.
        if (offered.size() == 1) return FollowDialogAnswer{current.address, current.address, {}};
        return std::nullopt;
    };
    qt->dialogs.setNextAnswer(Answer::OK);
    qt->control.followAction->trigger();  // off
    qt->control.followAction->trigger();  // on: asks
    ASSERT_FALSE(offered.empty());
    // This address was applied without being stored, so it is offered because it was in use and
    // not because korvex.ini has it.
    EXPECT_EQ(offered[0].address, QString::fromStdString(listen.text()));
    ASSERT_EQ(qt->dialogs.preAnswered().size(), 1u);
    EXPECT_EQ(
        qt->dialogs.preAnswered()[0].prompt,
        "Doorsturen naar " + listen.text() + ", het adres waarop gevolgd wordt, stuurt elk bericht eindeloos rond.");
    EXPECT_EQ(offered.size(), 2u) << "asked again";
    EXPECT_FALSE(qt->control.following());
}

// ---- The state line ------------------------------------------------------

struct StateCase {
    // Becomes the last part of the test's name, so it must be unique in the suite and hold only
    // letters, digits and underscores.
    const char* name;
    std::vector<std::string> senders;
    QString shown;
};

void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

class StateLine : public ::testing::TestWithParam<StateCase> {};

TEST_P(StateLine, NamesAtMostTwoProgramsCleanly) {
    EXPECT_EQ(FollowedText(GetParam().senders, "127.0.0.1:2237"), GetParam().shown);
}

// Two programs are named and the rest counted: five senders give 5 - 2 = 3 "andere", three give 1
// "ander" in the singular. Direction characters and line separators are dropped without a space in
// their place, so the parts around a separator join up as WSJT-XONAIR. The long id keeps its first
// 22 characters, followed by an ellipsis.
INSTANTIATE_TEST_SUITE_P(
    Cases, StateLine,
    ::testing::Values(
        StateCase{"none", {}, "Volgt 127.0.0.1:2237"}, StateCase{"one", {"WSJT-X"}, "Volgt WSJT-X op 127.0.0.1:2237"},
        StateCase{"two", {"WSJT-X", "JTDX"}, "Volgt WSJT-X en JTDX op 127.0.0.1:2237"},
        StateCase{"five", {"WSJT-X", "JTDX", "A", "B", "C"}, "Volgt WSJT-X, JTDX en 3 andere op 127.0.0.1:2237"},
        StateCase{"three", {"WSJT-X", "JTDX", "A"}, "Volgt WSJT-X, JTDX en 1 ander op 127.0.0.1:2237"},
        StateCase{"an_empty_id_is_not_named", {"", "JTDX"}, "Volgt JTDX op 127.0.0.1:2237"},
        StateCase{"direction_characters_left_out",
                  {"\xE2\x80\xAEX-TJSW\xE2\x80\xAC \xE2\x81\xA6"
                   "a\xE2\x81\xA9"},
                  "Volgt X-TJSW a op 127.0.0.1:2237"},
        StateCase{"line_separators_left_out",
                  {"WSJT-X\xE2\x80\xA8ON\xE2\x80\xA9"
                   "AIR"},
                  "Volgt WSJT-XONAIR op 127.0.0.1:2237"},
        StateCase{"a_long_id_cut",
                  {"WSJT-X - IC-7300 and a very long name"},
                  "Volgt WSJT-X - IC-7300 and a\u2026 op 127.0.0.1:2237"}),
    [](const ::testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

// A flood of new sender ids changes the state line at most once a second,
// and it stays within the window's width.
TEST_F(FollowWindowTest, AFloodOfIdsChangesTheStateLineAtMostOnceASecond) {
    ASSERT_TRUE(qt->control.apply(On(AnyLoopbackPort()), false));
    const int width = qt->window.width();
    int changes = 0;
    QObject::connect(qt->control.stateLine, &QLabel::windowTitleChanged, [] {});
    QString last = qt->control.stateText();
    follow::UdpSender sender(qt->control.follower()->endpoint());
    const auto start = std::chrono::steady_clock::now();
    // Two hundred rounds of at least 10 ms take two seconds or more, long enough for the
    // once-a-second limit to show. The text is compared in every round, so a change is noticed
    // soon after it happens.
    for (int i = 0; i < 200; ++i) {
        follow::Station(sender, "WSJT-X " + std::to_string(i)).heartbeat();
        QTest::qWait(10);
        if (qt->control.stateText() != last) {
            ++changes;
            last = qt->control.stateText();
        }
    }
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Allows one change at the start and one for each full second: a run of 2.4 seconds may show
    // at most 2 + 1 = 3.
    EXPECT_LE(changes, static_cast<int>(seconds) + 1);
    // Without a lower bound, a state line that never changed would pass as well.
    EXPECT_GE(changes, 1);
    EXPECT_TRUE(last.contains(" andere op ")) << last.toStdString();
    EXPECT_EQ(qt->window.width(), width);
    EXPECT_EQ(qt->window.windowTitle(), "Korvex versie 1.0.22 ");
}

// ---- Off, nothing of the window changes ---------------------------------

TEST(FollowOff, TheWindowIsAsWithoutFollowingButForItsMenu) {
    // Two windows made alike, of which only one gets a control, so any difference found below
    // comes from the control.
    testing::QtWindow plain;
    testing::QtWindow followed;
    FollowControl control(followed.window, followed.form, followed.dir / "korvex.ini");
    // Nothing has been written to this korvex.ini, so the setting read from it must come out as
    // switched off.
    control.apply(ReadFollowSetting((followed.dir / "korvex.ini").string()), false);
    EXPECT_FALSE(control.following());
    EXPECT_EQ(followed.window.windowTitle(), plain.window.windowTitle());
    EXPECT_EQ(followed.window.size(), plain.window.size());
    EXPECT_EQ(followed.window.centralWidget()->geometry(), plain.window.centralWidget()->geometry());
    QStringList menus, plainMenus;
    for (QAction* a : followed.window.menuBar()->actions()) menus << a->text();
    for (QAction* a : plain.window.menuBar()->actions()) plainMenus << a->text();
    plainMenus.insert(plainMenus.size() - 1, QStringLiteral("&Volgen"));  // before Help, which stays last
    EXPECT_EQ(menus, plainMenus);
}

// The menu from the keyboard, as the window's other menus: Alt+V opens it,
// W takes the entry, Escape gives the keys back to the search box.
TEST(FollowMenu, WorksFromTheKeyboardAsTheOtherMenus) {
    testing::QtWindow qt;
    FollowControl control(qt.window, qt.form, qt.dir / "korvex.ini");
    int asked = 0;
    control.askFollow = [&](const FollowDialogAnswer&) -> std::optional<FollowDialogAnswer> {
        ++asked;
        return std::nullopt;
    };
    ASSERT_TRUE(qt.showActive());
    // A screen reader gets the title without the ampersand that marks the access key.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(control.followMenu)->text(QAccessible::Name), "Volgen");
    // The keys go to the window's handle and not to a chosen widget, so Qt itself has to bring
    // them to the shortcut, the open menu or the widget with the focus, as it does for a user.
    QTest::keyClick(qt.window.windowHandle(), Qt::Key_V, Qt::AltModifier);
    ASSERT_TRUE(RunUntil([&] { return QApplication::activePopupWidget() == control.followMenu; }));
    QTest::keyClick(qt.window.windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(RunUntil([&] { return QApplication::focusWidget() == qt.box(); }));
    QTest::keyClick(qt.window.windowHandle(), Qt::Key_V, Qt::AltModifier);
    ASSERT_TRUE(RunUntil([&] { return QApplication::activePopupWidget() == control.followMenu; }));
    QTest::keyClick(qt.window.windowHandle(), Qt::Key_W);
    EXPECT_TRUE(RunUntil([&] { return asked == 1; }));
    // Neither the V nor the W may have ended up as text in the search box.
    EXPECT_EQ(qt.box()->text(), "");
}

// The dialog as the user gets it: each label's access key takes the user
// to its field (a label without one shows the '&' and Alt and its letter
// type into the field that has the focus), and each field is wide enough
// to show its hint whole.
TEST(FollowDialog, EachAccessKeyReachesItsFieldAndEachHintShowsWhole) {
    testing::QtWindow qt;
    FollowControl control(qt.window, qt.form, qt.dir / "korvex.ini");
    ASSERT_TRUE(qt.showActive());
    bool seen = false;
    auto* poll = new QTimer(&qt.window);
    // askFollow is left alone here, so trigger() runs the real dialog and does not return until it
    // closes. This timer fires inside the dialog's own loop, does the checks there and closes it.
    // The locals captured by reference are still alive for as long as the dialog is.
    QObject::connect(poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // The dialog is not up yet; the next timeout, 10 ms later, looks again.
        if (dialog == nullptr) return;
        // Stopped before the checks, so that they run only once.
        poll->stop();
        seen = true;
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            if (!label->text().contains('&')) continue;
            EXPECT_NE(label->buddy(), nullptr) << label->text().toStdString();
        }
        for (const char* name : {"address", "forward", "log"}) {
            auto* field = dialog->findChild<QLineEdit*>(name);
            ASSERT_NE(field, nullptr) << name;
            const int needed = field->fontMetrics().horizontalAdvance(field->placeholderText()) + 8;
            EXPECT_GE(field->width(), needed) << name;
        }
        // Lets trigger() return, and counts as a cancel, so following must still be off at the
        // end.
        dialog->reject();
    });
    poll->start(10);
    control.followAction->trigger();
    // Proves that the dialog really appeared; otherwise none of the checks inside the timer would
    // have run.
    EXPECT_TRUE(seen);
    EXPECT_FALSE(control.following());
}

TEST(FollowSettingFile, StartsFollowingWhereTheFileSays) {
    testing::QtWindow qt;
    const follow::Endpoint free = FreePort();
    WritePrivateProfileStringA("FOLLOW", "ENABLED", "1", (qt.dir / "korvex.ini").string());
    WritePrivateProfileStringA("FOLLOW", "ADDRESS", free.text(), (qt.dir / "korvex.ini").string());
    // The settling time is written in seconds with a decimal comma: 2,5 must be read as 2500 ms.
    WritePrivateProfileStringA("FOLLOW", "SETTLE", "2,5", (qt.dir / "korvex.ini").string());
    FollowControl control(qt.window, qt.form, qt.dir / "korvex.ini");
    const FollowSetting stored = ReadFollowSetting((qt.dir / "korvex.ini").string());
    EXPECT_EQ(stored, (FollowSetting{true, free, 2500ms, {}}));
    // Applied without storing, since the setting has just come from this file.
    EXPECT_TRUE(control.apply(stored, false));
    EXPECT_EQ(control.follower()->endpoint(), free);
}

}  // namespace
}  // namespace korvex
