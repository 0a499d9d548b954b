// The desktop services in the window: the stored position before the first
// show, the caption, the menu commands and the two ways of closing, on
// Qt's offscreen platform with fake shell, editor and dialogs.
#include <gtest/gtest.h>

#include <QAction>
#include <QMessageBox>
#include <QScreen>
#include <QStandardPaths>
#include <QWindow>
#include <functional>

#include "desktop/file_places.hpp"
#include "tests/support/fixture_pages.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/ui/qt_window.hpp"

namespace korvex {
namespace {

using testing::FileBytes;
using testing::QtWindow;
using testing::RunUntil;
using testing::TempDirectory;
using testing::WriteBytes;

// Puts the window on a directory, does what a user would do, and reads the outcome from
// korvex.ini, return.txt and the fakes for shell, editor and dialogs. A position goes from twips
// in korvex.ini to pixels when the window is built, and back into the file when it closes. The
// settings therefore have to be written before the window is made, and the file is compared again
// after the close. Tests that depend on the real frame show the window first, because its outer
// size is known only then. The last test leaves the window out and compares the program's
// directories with those Qt names.
struct Start {
    const char* name;
    std::optional<std::string> settings;  // korvex.ini; nothing: none
    QPoint at;                            // the frame's position in pixels
    friend void PrintTo(const Start& s, std::ostream* os) { *os << s.name; }
};

class StartPosition : public ::testing::TestWithParam<Start> {};

// The position is checked before and after showing, so a jump at the first show would be caught.
// LEFT=375 and TOP=1500 give 375/15 = 25 and 1500/15 = 100. Without a file, or with values that
// are no numbers, the window stands at 17, 17. LEFT=-120 would be -8 pixels and is brought to 0.
TEST_P(StartPosition, IsSetBeforeTheFirstShow) {
    const TempDirectory dir;
    if (GetParam().settings) WriteBytes(dir / "korvex.ini", *GetParam().settings);
    QtWindow qt({}, dir.path());
    EXPECT_EQ(qt.window.pos(), GetParam().at);
    EXPECT_EQ(qt.window.windowTitle(), "Korvex versie 1.0.22 ");
    ASSERT_TRUE(qt.showActive());
    EXPECT_EQ(qt.window.pos(), GetParam().at);
    EXPECT_EQ(qt.window.windowTitle(), "Korvex versie 1.0.22 ");
}

// 15 twips to a pixel, to the nearest.
INSTANTIATE_TEST_SUITE_P(Cases, StartPosition,
                         ::testing::Values(Start{"NoSettingsFile", std::nullopt, QPoint(17, 17)},
                                           Start{"Stored", "[SCREENPOS]\r\nLEFT=375\r\nTOP=1500\r\n", QPoint(25, 100)},
                                           // Moved onto the screen, the least distance.
                                           Start{"LeftOfTheScreen", "[SCREENPOS]\nLEFT=-120\nTOP=0\n", QPoint(0, 0)},
                                           Start{"NotANumber", "[SCREENPOS]\nLEFT=links\nTOP=\n", QPoint(17, 17)}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stored position, and where the window stands, as pixels from the
// screen's edges.
using Place = std::function<QPoint(const QRect& screen, const QSize& window)>;

struct Stored {
    const char* name;
    // A function rather than a point, since the screen and the size of the frame are known only
    // while the test runs.
    Place at;
    Place shown;  // nothing: where it was stored
    friend void PrintTo(const Stored& s, std::ostream* os) { *os << s.name; }
};

class StoredPosition : public ::testing::TestWithParam<Stored> {};

// A position is applied as stored while the whole window stands on the
// screen; otherwise the window is moved the least distance that puts it
// wholly there.
TEST_P(StoredPosition, PutsTheWholeWindowOnTheScreen) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    const TempDirectory dir;
    // The outer frame, as the window manager gives it once the window shows.
    QSize size;
    {
        // This window serves only to measure the frame. The block ends its life before the window
        // under test is built.
        QtWindow probe({}, dir.path());
        ASSERT_TRUE(probe.showActive());
        size = probe.window.frameGeometry().size();
    }
    // Clears away any settings the first window left, so the next one reads only what is written
    // below. A file that is not there is no error.
    std::filesystem::remove(dir / "korvex.ini");
    const QPoint at = GetParam().at(area, size);
    // Pixels to twips: a place at 1600, 1000 is stored as LEFT=24000 and TOP=15000.
    const std::string stored =
        "[SCREENPOS]\r\nLEFT=" + std::to_string(at.x() * 15) + "\r\nTOP=" + std::to_string(at.y() * 15) + "\r\n";
    WriteBytes(dir / "korvex.ini", stored);

    QtWindow qt({}, dir.path());
    const QPoint expected = GetParam().shown ? GetParam().shown(area, size) : at;
    // Where it stands before it first shows, when it is not moved.
    if (!GetParam().shown) {
        // A window that has to move is left out here, because the distance depends on the outer
        // frame, which comes with the first show.
        EXPECT_EQ(qt.window.pos(), expected);
    }
    ASSERT_TRUE(qt.showActive());
    EXPECT_EQ(qt.window.pos(), expected);
    EXPECT_TRUE(area.contains(qt.window.frameGeometry()));
    // The stored values stay until the close stores the real position.
    EXPECT_EQ(FileBytes(dir / "korvex.ini"), stored);
    qt.window.close();
    // The close stores where the window really stands, which after a move differs from what was
    // read. The line ends stay CRLF as in the file that was there; where no file existed, the
    // tests further down expect a bare line feed.
    EXPECT_EQ(FileBytes(dir / "korvex.ini"), "[SCREENPOS]\r\nLEFT=" + std::to_string(expected.x() * 15) +
                                                 "\r\nTOP=" + std::to_string(expected.y() * 15) + "\r\n");
}

// QRect's right() is the last pixel inside, one less than left plus width, hence the 1. On a
// screen 800 wide, right() is 799 and a window of 300 goes to 799 + 1 - 300 = 500, covering 500 to
// 799. BottomEdge does the same with bottom().
QPoint RightEdge(const QRect& s, const QSize& w, int y) { return QPoint(s.right() + 1 - w.width(), y); }
QPoint BottomEdge(const QRect& s, const QSize& w, int x) { return QPoint(x, s.bottom() + 1 - w.height()); }

// The corner cases touch the edge exactly and must stay; the cases one pixel over must come back
// by that one pixel. Where only one direction is off the screen, the other keeps its value:
// FarRight changes x and leaves y at 100. The fixed 50 and 100 must therefore leave room for the
// whole window in their own direction, or it would be moved there too. The larger monitor's case
// needs a screen that cannot hold the window at 1600, 1000 in either direction.
INSTANTIATE_TEST_SUITE_P(
    Places, StoredPosition,
    ::testing::Values(
        Stored{"Inside", [](const QRect& s, const QSize&) { return s.topLeft() + QPoint(40, 30); }, nullptr},
        Stored{"TopLeftCorner", [](const QRect& s, const QSize&) { return s.topLeft(); }, nullptr},
        Stored{"BottomRightCorner",
               [](const QRect& s, const QSize& w) {
                   return QPoint(s.right() + 1, s.bottom() + 1) - QPoint(w.width(), w.height());
               },
               nullptr},
        // Saved on a larger monitor: LEFT=24000, TOP=15000.
        Stored{"SavedOnALargerMonitor", [](const QRect&, const QSize&) { return QPoint(1600, 1000); },
               [](const QRect& s, const QSize& w) { return RightEdge(s, w, s.bottom() + 1 - w.height()); }},
        Stored{"FarRight", [](const QRect& s, const QSize&) { return QPoint(s.right() + 500, 100); },
               [](const QRect& s, const QSize& w) { return RightEdge(s, w, 100); }},
        Stored{"FarBelow", [](const QRect& s, const QSize&) { return QPoint(100, s.bottom() + 500); },
               [](const QRect& s, const QSize& w) { return BottomEdge(s, w, 100); }},
        Stored{"FarLeft", [](const QRect& s, const QSize& w) { return QPoint(s.left() - w.width() - 300, 100); },
               [](const QRect& s, const QSize&) { return QPoint(s.left(), 100); }},
        Stored{"Above", [](const QRect& s, const QSize&) { return QPoint(100, s.top() - 200); },
               [](const QRect& s, const QSize&) { return QPoint(100, s.top()); }},
        // Only the menu bar of the window on the screen: the rest comes up.
        Stored{"OnlyTheTopShows",
               [](const QRect& s, const QSize&) { return QPoint(s.right() + 1 - 200, s.bottom() + 1 - 30); },
               [](const QRect& s, const QSize& w) { return RightEdge(s, w, s.bottom() + 1 - w.height()); }},
        Stored{"OnePixelOverTheRightEdge",
               [](const QRect& s, const QSize& w) { return RightEdge(s, w, 50) + QPoint(1, 0); },
               [](const QRect& s, const QSize& w) { return RightEdge(s, w, 50); }},
        Stored{"OnePixelBelowTheBottomEdge",
               [](const QRect& s, const QSize& w) { return BottomEdge(s, w, 50) + QPoint(0, 1); },
               [](const QRect& s, const QSize& w) { return BottomEdge(s, w, 50); }},
        Stored{"OnePixelOverTheLeftEdge", [](const QRect& s, const QSize&) { return QPoint(s.left() - 1, 50); },
               [](const QRect& s, const QSize&) { return QPoint(s.left(), 50); }},
        Stored{"OnePixelAboveTheTopEdge", [](const QRect& s, const QSize&) { return QPoint(50, s.top() - 1); },
               [](const QRect& s, const QSize&) { return QPoint(50, s.top()); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The window system may carry out a move later, so this waits until the window reports the new
// place. It returns false when that does not happen in time, and callers assert on it before
// closing.
bool MoveTo(QtWindow& qt, QPoint at) {
    qt.window.move(at);
    return RunUntil([&] { return qt.window.pos() == at; });
}

struct Close {
    const char* name;
    std::function<void(QtWindow&)> close;
    friend void PrintTo(const Close& c, std::ostream* os) { *os << c.name; }
};

class Closing : public ::testing::TestWithParam<Close> {};

TEST_P(Closing, StoresThePositionAndDeletesTheExportFile) {
    QtWindow qt;
    ASSERT_TRUE(qt.showActive());
    ASSERT_TRUE(MoveTo(qt, QPoint(40, 60)));
    // No search has run to enable the entry, so the test enables it through the form's state.
    qt.w().mnuKladblokEnabled = true;
    qt.window.mnuKladblok->trigger();
    // The export file has to exist before the close, or its absence afterwards would prove
    // nothing.
    ASSERT_TRUE(std::filesystem::exists(qt.dir / "return.txt"));
    GetParam().close(qt);
    EXPECT_FALSE(qt.window.isVisible());
    // 40 and 60 pixels, times 15.
    EXPECT_EQ(FileBytes(qt.dir / "korvex.ini"), "[SCREENPOS]\nLEFT=600\nTOP=900\n");
    EXPECT_FALSE(std::filesystem::exists(qt.dir / "return.txt"));
}

// One way starts at the program's own menu, the other at the window system; both have to end in
// the same storing and deleting.
INSTANTIATE_TEST_SUITE_P(Ways, Closing,
                         ::testing::Values(Close{"Sluiten", [](QtWindow& qt) { qt.window.mnuSluiten->trigger(); }},
                                           // As the window system's close button asks it.
                                           Close{"CloseButton",
                                                 [](QtWindow& qt) { qt.window.windowHandle()->close(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Closing, AMinimisedWindowIsRestoredBeforeItsPositionIsStored) {
    QtWindow qt;
    ASSERT_TRUE(qt.showActive());
    ASSERT_TRUE(MoveTo(qt, QPoint(40, 60)));
    qt.window.showMinimized();
    // Waits until the window is really minimised, as closing it earlier would test an ordinary
    // close.
    ASSERT_TRUE(RunUntil([&] { return qt.window.isMinimized(); }));
    qt.window.close();
    EXPECT_FALSE(qt.window.windowState() & Qt::WindowMinimized);
    // The place from before it was minimised: 40 * 15 = 600 and 60 * 15 = 900.
    EXPECT_EQ(FileBytes(qt.dir / "korvex.ini"), "[SCREENPOS]\nLEFT=600\nTOP=900\n");
}

// A round trip through the file: 100, 50 is stored as 1500, 750 and read back as 100, 50. The
// second window is never shown, so it already has its place once built.
TEST(Closing, AWindowOpenedAgainStandsWhereTheLastOneClosed) {
    const TempDirectory dir;
    {
        QtWindow first({}, dir.path());
        ASSERT_TRUE(first.showActive());
        ASSERT_TRUE(MoveTo(first, QPoint(100, 50)));
        first.window.close();
    }
    QtWindow second({}, dir.path());
    EXPECT_EQ(second.window.pos(), QPoint(100, 50));
}

// Closing unloads the program's other windows, those that belong to the
// main window, and no window of anyone else.
TEST(Closing, TakesTheWindowsThatBelongToItAlong) {
    QtWindow qt;
    ASSERT_TRUE(qt.showActive());
    // The main window is its parent, which makes it belong to that window and also owns it. The
    // parent outlives the close, so the pointer can still be asked for its visibility below.
    auto* box = new QMessageBox(QMessageBox::NoIcon, "Korvex", "Zoeken gereed", QMessageBox::Ok, &qt.window);
    // A modal box would block the main window while it is open.
    box->setWindowModality(Qt::NonModal);
    box->show();
    // Without a parent it belongs to nobody, so the close must leave it open.
    QWidget stranger;
    stranger.show();
    qt.window.close();
    EXPECT_FALSE(qt.window.isVisible());
    EXPECT_FALSE(box->isVisible());
    EXPECT_TRUE(stranger.isVisible());
}

TEST(Commands, KladblokWritesTheRecordAndHandsItToTheEditor) {
    QtWindow qt;
    ASSERT_TRUE(qt.showActive());
    qt.w().lblNaam2 = "J\xE9r\xF4me";
    // This text for a telephone number that was not found must not reach the export: its line
    // comes out empty, and the label is emptied as well.
    qt.w().lblTelefoon2 = "Niets gevonden";
    qt.w().mnuKladblokEnabled = true;
    qt.window.mnuKladblok->trigger();
    // Six lines ending in CRLF, of which only the first, the name, has text here. The single byte
    // \xE9 is written as the UTF-8 pair C3 A9, and \xF4 as C3 B4.
    EXPECT_EQ(FileBytes(qt.dir / "return.txt"), "J\xC3\xA9r\xC3\xB4me\r\n\r\n\r\n\r\n\r\n\r\n");
    EXPECT_EQ(qt.editor.opened, std::vector<std::filesystem::path>{qt.dir / "return.txt"});
    EXPECT_EQ(qt.label("lblTelefoon2")->text(), "");
    EXPECT_TRUE(qt.shell.opened.empty());
}

struct WebEntry {
    const char* name;
    // A pointer to a member, so a case can name its menu entry before any window exists; the test
    // applies it to its own window.
    QAction* frmKorvex::*entry;
    Text address;
    friend void PrintTo(const WebEntry& e, std::ostream* os) { *os << e.name; }
};

class WebMenu : public ::testing::TestWithParam<WebEntry> {};

TEST_P(WebMenu, EntryOpensItsSiteThroughTheShell) {
    QtWindow qt(testing::TestSites());
    (qt.window.*GetParam().entry)->trigger();
    EXPECT_EQ(qt.shell.opened, std::vector<Text>{GetParam().address});
}

// The addresses are those of the test sites, not fixed in the window. The entry with port 8080
// shows that a port is carried along.
INSTANTIATE_TEST_SUITE_P(Entries, WebMenu,
                         ::testing::Values(WebEntry{"mnuEZAT", &frmKorvex::mnuEZAT, "http://register.test/"},
                                           WebEntry{"mnuKADOLTHome", &frmKorvex::mnuKADOLTHome,
                                                    "http://hamdb.test:8080/"},
                                           WebEntry{"mnuMERVIK", &frmKorvex::mnuMERVIK, "http://mervik.test/"},
                                           WebEntry{"mnuVeron", &frmKorvex::mnuVeron, "http://veron.test/"},
                                           WebEntry{"mnuVRZA", &frmKorvex::mnuVRZA, "http://vrza.test/"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Commands, OverShowsTheAboutBox) {
    QtWindow qt;
    // Set before the trigger, because the box is asked and answered while trigger() runs.
    qt.dialogs.setNextAnswer(Answer::OK);
    qt.window.mnuHelpOver->trigger();
    ASSERT_EQ(qt.dialogs.preAnswered().size(), 1u);
    const auto& box = qt.dialogs.preAnswered()[0];
    EXPECT_EQ(box.title, "Korvex Over");
    EXPECT_EQ(box.buttons, Buttons::OK);
    // rfind from position 0 can match only at the start, so this compares the opening line and
    // leaves the rest of the text free.
    EXPECT_EQ(box.prompt.rfind("Korvex maakt gebruik van de databases van \r\n", 0), 0u);
    EXPECT_TRUE(qt.window.isEnabled());
}

struct UserEnvironment {
    const char* name;
    // Nothing stands for a variable that is not set, which differs from one set to an empty text.
    std::optional<std::string> home, xdgConfigHome, xdgCacheHome;
    friend void PrintTo(const UserEnvironment& e, std::ostream* os) { *os << e.name; }
};

class UserDirectoriesOfTheProgram : public ::testing::TestWithParam<UserEnvironment> {};

// The user's directories for the program are those Qt names for an
// application called korvex.
TEST_P(UserDirectoriesOfTheProgram, AreQtsStandardLocations) {
    testing::ScopedEnvironment environment;
    environment.set("HOME", GetParam().home);
    environment.set("XDG_CONFIG_HOME", GetParam().xdgConfigHome);
    environment.set("XDG_CACHE_HOME", GetParam().xdgCacheHome);
    // Qt builds these locations from the application's name, which holds for the whole process.
    // The old name is kept here and put back before the expectations, so that later tests find it
    // unchanged.
    const QString name = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("korvex"));
    const FilePlaces places = ChooseFilePlaces("/usr/bin", false, UserDirectories::ofThisProcess());
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QCoreApplication::setApplicationName(name);
    // Only the directories are compared; the file names in them are the program's own.
    EXPECT_EQ(places.settings.parent_path().string(), config.toStdString());
    EXPECT_EQ(places.sites.parent_path().string(), config.toStdString());
    EXPECT_EQ(places.exportFile.parent_path().string(), cache.toStdString());
}

// With HOME alone, Qt falls back to .config and .cache under it; in the second case the XDG
// variables take precedence over HOME. The program's own choice has to agree both times.
INSTANTIATE_TEST_SUITE_P(Cases, UserDirectoriesOfTheProgram,
                         ::testing::Values(UserEnvironment{"Home", "/home/pa3xyz", std::nullopt, std::nullopt},
                                           UserEnvironment{"XdgDirectories", "/home/pa3xyz", "/xdg/config",
                                                           "/xdg/cache"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvex
