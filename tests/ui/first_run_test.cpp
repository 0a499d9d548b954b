// The first run: a search that would ask placeholder hosts is told of once,
// before the sources are asked, and the searches go on; in a box of its own
// through the desktop services, in the window, and on the lookup tool's
// standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "codec/windows1252.hpp"
#include "desktop/first_run.hpp"
#include "engine/chain.hpp"
#include "tests/support/command.hpp"
#include "tests/support/fakes.hpp"
#include "tests/ui/qt_window.hpp"
#include "tools/sources-simulator/sources_simulator.hpp"

namespace korvex {
namespace {

namespace fs = std::filesystem;
using testing::AnswerTheBox;
using testing::QtWindow;
using testing::ShownBox;

// What a program said and did on a first run of two searches.
struct FirstRunSeen {
    int notices = 0;                 // how often the notice was told
    std::vector<std::string> lines;  // of the first, in UTF-8
    bool toldFirst = false;          // before anything else was said or asked
    bool searchedOn = false;         // both searches ran
    fs::path sitesFile;              // where the program should say sites.ini belongs
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool AsksTheRegistry(const Text& url) { return url.find("/callbook/cgi-bin/callboek.cgi") != Text::npos; }

// The box of the desktop services, on a fake window: its lines joined by
// CR LF, the path in the window's character set.
FirstRunSeen InABox(const fs::path&) {
    FirstRunSeen seen;
    seen.sitesFile = "/home/jos\xC3\xA9/.config/korvex/sites.ini";
    testing::FakeWindow fw;
    TellPlaceholderHostsInABox(fw.form, fw.dialogs, seen.sitesFile);
    fw.w().txtZoekRoepnaam = "PA3XYZ";
    STARTZOEKEN(fw.form);
    fw.inet1.complete("");
    fw.w().txtZoekRoepnaam = "PA3XYZ";
    STARTZOEKEN(fw.form);

    for (const auto& box : fw.dialogs.shown) {
        if (box.title != kPlaceholderNoticeTitle) continue;
        if (seen.notices++ > 0) continue;
        EXPECT_EQ(box.buttons, Buttons::OK);
        EXPECT_NE(box.prompt.find("\r\n/home/jos\xE9/.config/korvex/sites.ini\r\n"), Text::npos) << box.prompt;
        seen.lines = Lines(Windows1252ToUtf8(box.prompt));
    }
    seen.toldFirst = !fw.dialogs.shown.empty() && fw.dialogs.shown[0].title == kPlaceholderNoticeTitle;
    seen.searchedOn = std::count_if(fw.inet1.opened.begin(), fw.inet1.opened.end(), AsksTheRegistry) == 2;
    return seen;
}

// The window: a modal box without an icon, with OK.
FirstRunSeen InTheWindow(const fs::path&) {
    FirstRunSeen seen;
    QtWindow qt;
    EXPECT_TRUE(qt.showActive());
    seen.sitesFile = qt.dir / "sites.ini";
    TellPlaceholderHostsInABox(qt.form, qt.dialogs, seen.sitesFile);
    const auto search = [&qt](const QString& callSign) {
        QTest::keyClicks(qt.box(), callSign);
        QTest::keyClick(qt.box(), Qt::Key_Return);
    };
    ShownBox shown;
    std::vector<QString> titleWhenFetched;
    qt.inet1.page = [&](const Text&) {
        titleWhenFetched.push_back(shown.title);
        return Text();
    };
    AnswerTheBox(shown, "OK");
    search("pa3xyz");
    EXPECT_TRUE(shown.modal);
    EXPECT_EQ(shown.icon, QMessageBox::NoIcon);
    EXPECT_EQ(shown.buttons, QStringList{"OK"});
    seen.notices = shown.title == kPlaceholderNoticeTitle ? 1 : 0;
    seen.lines = Lines(shown.text.toStdString());
    seen.toldFirst = !titleWhenFetched.empty() && titleWhenFetched.front() == kPlaceholderNoticeTitle;
    qt.inet1.complete("");
    const bool firstEnded = testing::RunUntil([&] { return qt.box()->isEnabled(); });
    EXPECT_EQ(qt.label("lblVoortgang")->text(), "Zoeken gereed");

    // A second box would be answered and recorded here.
    const std::size_t fetched = qt.inet1.opened.size();
    qt.dialogs.setNextAnswer(Answer::OK);
    search("pa0nie");
    seen.notices += static_cast<int>(qt.dialogs.preAnswered().size());
    seen.searchedOn = firstEnded && qt.inet1.opened.size() > fetched;
    return seen;
}

// The lookup tool, in a directory of its own without a sites.ini: one line
// of the notice on standard error behind the tool's name, the records of
// both searches, exit status 4, and no source of the simulator asked.
FirstRunSeen OnTheToolsStandardError(const fs::path& dir) {
    FirstRunSeen seen;
    simulator::SourcesSimulator simulator;
    simulator.setKeepRequests(true);
    simulator.start(0);
    fs::create_directory(dir / "bin");
    fs::copy_file(KORVEX_LOOKUP_EXE, dir / "bin" / "korvex-lookup");
    seen.sitesFile = dir / "bin" / "sites.ini";
    const testing::Ran ran =
        testing::Command("(" + (dir / "bin" / "korvex-lookup").string() + " --format json --pause 0 PA3XYZ PA0NIE 2>" +
                         (dir / "err").string() + ")");
    std::ifstream in(dir / "err");
    const std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(ran.status, 4);
    EXPECT_TRUE(simulator.requests().empty());
    simulator.stop();

    const std::string tool = "korvex-lookup: ";
    const std::string first = "Er is geen sites.ini";
    for (std::size_t at = err.find(tool + first); at != std::string::npos; at = err.find(tool + first, at + 1)) {
        ++seen.notices;
    }
    seen.toldFirst = err.rfind(tool + first, 0) == 0;
    seen.lines = Lines(seen.toldFirst ? err.substr(tool.size()) : err);
    seen.searchedOn = Lines(ran.output).size() == 2;
    return seen;
}

struct Teller {
    const char* name;
    std::function<FirstRunSeen(const fs::path& dir)> run;
    const char* demoHint;
    friend void PrintTo(const Teller& t, std::ostream* os) { *os << t.name; }
};

class FirstRunToldOnce : public ::testing::TestWithParam<Teller> {};

TEST_P(FirstRunToldOnce, BeforeTheSourcesAreAskedAndTheSearchesGoOn) {
    const testing::TempDirectory dir;
    const FirstRunSeen seen = GetParam().run(dir.path());
    EXPECT_EQ(seen.notices, 1);
    EXPECT_TRUE(seen.toldFirst);
    EXPECT_TRUE(seen.searchedOn);
    ASSERT_GE(seen.lines.size(), 7u);
    EXPECT_EQ(seen.lines[0], "Er is geen sites.ini, dus Korvex weet nog niet welke webbronnen het moet vragen.");
    EXPECT_EQ(seen.lines[4], seen.sitesFile.string());
    EXPECT_EQ(seen.lines.back(), std::string("Proberen kan met de demobronnen: ") + GetParam().demoHint);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, FirstRunToldOnce,
    ::testing::Values(Teller{"InABox", InABox, kWindowDemoHint}, Teller{"InTheWindow", InTheWindow, kWindowDemoHint},
                      Teller{"OnTheToolsStandardError", OnTheToolsStandardError, "korvex-lookup --demo PA3XYZ"}),
    [](const auto& info) { return std::string(info.param.name); });

// Nothing changes with real hosts.
TEST(FirstRunWithSites, ShowsNoBox) {
    Sites sites;
    sites.ezat = sites.kadolt = sites.satalias = sites.veron = sites.telefoongids = "127.0.0.1:1";
    QtWindow qt(sites);
    ASSERT_TRUE(qt.showActive());
    TellPlaceholderHostsInABox(qt.form, qt.dialogs, qt.dir / "sites.ini");
    qt.dialogs.setNextAnswer(Answer::OK);
    QTest::keyClicks(qt.box(), "pa3xyz");
    EXPECT_TRUE(qt.dialogs.preAnswered().empty());
    EXPECT_FALSE(qt.inet1.opened.empty());
}

}  // namespace
}  // namespace korvex
