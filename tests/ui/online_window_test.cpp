// Help → Nieuws and Help → Update in the window, on the libcurl transfer and
// download, against the sources simulator on 127.0.0.1.
#include <gtest/gtest.h>

#include <QAction>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <httplib.h>

#include "online/update_check.hpp"
#include "online/update_download.hpp"
#include "tests/support/desktop_fakes.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/maker_site.hpp"
#include "tests/support/process_status.hpp"
#include "tests/ui/qt_window.hpp"
#include "tools/sources-simulator/sources_simulator.hpp"
#include "transport/curl_download.hpp"
#include "transport/curl_transfer.hpp"
#include "ui/qt_download_dialogs.hpp"

namespace korvex {
namespace {

using simulator::Fault;
using simulator::Source;
using simulator::SourcesSimulator;
using testing::RunUntil;
namespace fs = std::filesystem;

// The program as main puts it together, on the simulator's sites.
struct OnlineWindow {
    explicit OnlineWindow(SourcesSimulator& sim) : OnlineWindow(ParseSites(sim.sitesIni(5), "sites.ini")) {}

    explicit OnlineWindow(Sites sites)
        : inet1(loop, {1000, 5000}),
          inet(loop, {1000, 5000}),
          download(loop, {1000, 5000}),
          updates(download, boxes, dialogs),
          form(Ports{inet1, inet, loop, dialogs, shell}, std::move(sites)),
          window(form, editor, testing::PlacesIn(dir.path())) {
        dialogs.setWindow(&window);
        boxes.setWindow(&window);
        window.setFileDownload(updates);
    }

    QProgressDialog* progress() { return window.findChild<QProgressDialog*>("voortgangUpdate"); }

    testing::TempDirectory dir;
    testing::RecordingEditor editor;
    QtEventLoop loop;
    QtDialogs dialogs;
    QtDownloadDialogs boxes;
    testing::RecordingShell shell;
    CurlTransfer inet1;
    CurlTransfer inet;
    CurlDownload download;
    UpdateDownloads updates;
    Form form;
    frmKorvex window;
};

class OnlineWindowTest : public ::testing::Test {
protected:
    OnlineWindowTest() {
        sim.setKeepRequests(true);
        sim.start(0);
        qt = std::make_unique<OnlineWindow>(sim);
        qt->window.show();
        qt->window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&qt->window));
    }
    ~OnlineWindowTest() override {
        qt.reset();
        sim.stop();
    }

    const std::vector<QtDialogs::Box>& boxes() { return qt->dialogs.preAnswered(); }

    std::string served(const std::string& path) {
        httplib::Client client("127.0.0.1", sim.port());
        auto res = client.Get(path.c_str());
        return res ? res->body : std::string();
    }

    // Accepts the offer and saves the download in the test's directory.
    fs::path acceptTheOffer() {
        const fs::path target = directory / "korvex-1.0.23.tar.gz";
        qt->dialogs.setNextAnswer(Answer::Yes);
        qt->boxes.setNextSavePath(target);
        qt->window.mnuHelpUpdate->trigger();
        return target;
    }

    testing::TempDirectory folder;
    const fs::path directory = folder.path();
    // Accepts the offer of a download that takes seconds; its progress
    // dialog once the first bytes are in, or nullptr.
    QPointer<QProgressDialog> slowDownloadUnderWay() {
        sim.setDownloadDurationMs(5000);
        acceptTheOffer();
        const QPointer<QProgressDialog> progress = qt->progress();
        if (!RunUntil([&] { return progress && progress->value() > 0; }, 5000)) return nullptr;
        return progress;
    }

    SourcesSimulator sim;
    std::unique_ptr<OnlineWindow> qt;
};

TEST_F(OnlineWindowTest, NieuwsShowsTheNewsWithItsDateInTheTitle) {
    qt->dialogs.setNextAnswer(Answer::OK);
    qt->window.mnuHelpNieuws->trigger();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, "Korvex Nieuws 13-07-2004");
    EXPECT_EQ(boxes()[0].prompt.rfind("Korvex 1.0.23 staat klaar", 0), 0u) << boxes()[0].prompt;
    EXPECT_EQ(boxes()[0].buttons, Buttons::OK);
}

TEST_F(OnlineWindowTest, TheNewsBoxShowsWindows1252TextsAsTheirCharacters) {
    sim.setNews("accent");
    testing::ShownBox shown;
    testing::AnswerTheBox(shown, "OK");
    qt->window.mnuHelpNieuws->trigger();
    EXPECT_EQ(shown.title, QString::fromUtf8("Korvex Nieuws Café-avond"));
    EXPECT_EQ(shown.text, QString::fromUtf8("Vanavond om 20:00 uur een QSL-avond in het café bij het station."));
    EXPECT_EQ(shown.icon, QMessageBox::NoIcon);
    EXPECT_EQ(shown.buttons, QStringList{"OK"});
}

TEST_F(OnlineWindowTest, UpdateSaysThereIsNoUpdateForTheCurrentVersion) {
    sim.setUpdateDescription("current");
    qt->dialogs.setNextAnswer(Answer::OK);
    qt->window.mnuHelpUpdate->trigger();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].prompt, "Er is geen update beschikbaar!");
    EXPECT_EQ(boxes()[0].title, "Korvex Update");
    EXPECT_EQ(boxes()[0].buttons, Buttons::OK);
}

TEST_F(OnlineWindowTest, TheOfferIsAYesNoBoxWithTheVersionsAndNoEndsQuietly) {
    testing::ShownBox shown;
    testing::AnswerTheBox(shown, "Nee");
    qt->window.mnuHelpUpdate->trigger();
    EXPECT_EQ(shown.title, "Korvex Update");
    EXPECT_TRUE(shown.text.startsWith("Je maakt nu gebruik van versie 1.0.22.\r\n\r\nEr is een nieuwe versie"))
        << shown.text.toStdString();
    shown.buttons.sort();
    EXPECT_EQ(shown.buttons, QStringList({"Ja", "Nee"}));
    EXPECT_EQ(shown.icon, QMessageBox::NoIcon);
    EXPECT_TRUE(qt->boxes.suggested().empty());
    EXPECT_EQ(qt->updates.underWay(), 0u);
    EXPECT_EQ(qt->progress(), nullptr);
}

TEST_F(OnlineWindowTest, YesSavesTheFileWithAProgressBarWhileTheWindowGoesOn) {
    const std::string archive = served("/software/korvex/korvex-1.0.23.tar.gz");
    ASSERT_FALSE(archive.empty());
    sim.setDownloadDurationMs(2000);
    const fs::path target = acceptTheOffer();
    qt->dialogs.setNextAnswer(Answer::OK);  // the box that says where the file is
    // The command has returned; the download runs on.
    ASSERT_EQ(qt->updates.underWay(), 1u);
    EXPECT_EQ(qt->boxes.suggested(), std::vector<Text>{"korvex-1.0.23.tar.gz"});
    const QPointer<QProgressDialog> progress = qt->progress();
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_FALSE(progress->isModal());
    EXPECT_EQ(progress->windowTitle(), "Korvex Update");
    EXPECT_GE(progress->width(), testing::TitleBarNeeds(progress->windowTitle()));

    const QString whole = QString(" van %1 bytes").arg(archive.size());
    ASSERT_TRUE(
        RunUntil([&] { return progress && progress->value() > 0 && progress->labelText().contains(whole); }, 5000));
    EXPECT_EQ(progress->maximum(), static_cast<int>(archive.size()));
    EXPECT_TRUE(progress->labelText().startsWith("korvex-1.0.23.tar.gz ophalen\n"));

    // A search in the window meanwhile.
    QTest::keyClicks(qt->window.findChild<QLineEdit*>("txtZoekRoepnaam"), "PA0NIE");
    ASSERT_TRUE(RunUntil([&] { return !qt->form.searching(); }, 5000));
    EXPECT_EQ(qt->window.findChild<FrameBox*>("Frame1")->caption(), "Roepnaam komt niet voor bij EZ/AT.");

    ASSERT_TRUE(RunUntil([&] { return qt->updates.underWay() == 0; }, 10000));
    std::ifstream file(target, std::ios::binary);
    std::stringstream saved;
    saved << file.rdbuf();
    EXPECT_EQ(saved.str(), archive);
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[1].prompt, "De update is opgeslagen als " + target.string() + ".");
    EXPECT_TRUE(RunUntil([&] { return qt->progress() == nullptr; }));
    EXPECT_TRUE(qt->shell.opened.empty());
}

// The address as cut keeps the line end behind it; the download drops it.
TEST_F(OnlineWindowTest, YesSavesTheFileWhenALineEndStandsBehindItsAddress) {
    sim.setUpdateDescription("url-line-end");
    const fs::path target = acceptTheOffer();
    qt->dialogs.setNextAnswer(Answer::OK);
    EXPECT_EQ(qt->form.UpdateURL, "http://" + sim.host() + "/software/korvex/korvex-1.0.23.tar.gz\r\n");
    EXPECT_EQ(qt->boxes.suggested(), std::vector<Text>{"korvex-1.0.23.tar.gz"});
    ASSERT_TRUE(RunUntil([&] { return qt->updates.underWay() == 0; }, 10000));
    EXPECT_TRUE(fs::exists(target));
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[1].prompt, "De update is opgeslagen als " + target.string() + ".");
}

TEST_F(OnlineWindowTest, CancelInTheProgressDialogLeavesNoFile) {
    const QPointer<QProgressDialog> progress = slowDownloadUnderWay();
    ASSERT_NE(progress, nullptr);
    QPushButton* cancel = progress->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "Annuleren");
    // Clicked from the event loop, as a user's click arrives.
    QMetaObject::invokeMethod(cancel, &QPushButton::click, Qt::QueuedConnection);
    EXPECT_TRUE(RunUntil([&] { return qt->updates.underWay() == 0 && qt->progress() == nullptr; }));
    EXPECT_TRUE(fs::is_empty(directory));
    EXPECT_EQ(boxes().size(), 1u);  // the offer only
}

TEST_F(OnlineWindowTest, ClosingTheWindowCancelsTheDownloadAndLeavesNoFile) {
    ASSERT_NE(slowDownloadUnderWay(), nullptr);
    QMetaObject::invokeMethod(qt->window.mnuSluiten, &QAction::trigger, Qt::QueuedConnection);
    EXPECT_TRUE(RunUntil([&] { return !qt->window.isVisible() && qt->updates.underWay() == 0; }));
    EXPECT_TRUE(fs::is_empty(directory));
    EXPECT_EQ(boxes().size(), 1u);  // the offer only
}

TEST_F(OnlineWindowTest, BothCommandsWorkWhileASearchWaitsForTheCallbook) {
    sim.setSlowAnswerDelayMs(2000);
    sim.setFault(Source::Veron, Fault::SlowAnswer);
    sim.setUpdateDescription("current");
    QTest::keyClicks(qt->window.findChild<QLineEdit*>("txtZoekRoepnaam"), "PA3XYZ");
    ASSERT_TRUE(RunUntil(
        [&] {
            for (const auto& request : sim.requests()) {
                if (request.source == Source::Veron) return true;
            }
            return false;
        },
        5000));
    qt->dialogs.setNextAnswer(Answer::OK);
    qt->dialogs.setNextAnswer(Answer::OK);
    qt->window.mnuHelpNieuws->trigger();
    qt->window.mnuHelpUpdate->trigger();
    EXPECT_TRUE(qt->form.searching());
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[0].title, "Korvex Nieuws 13-07-2004");
    EXPECT_EQ(boxes()[1].prompt, "Er is geen update beschikbaar!");

    ASSERT_TRUE(RunUntil([&] { return !qt->form.searching(); }, 10000));
    const simulator::CallSignInfo* info = simulator::FindCallSign("PA3XYZ");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(qt->window.findChild<QLabel*>("lblNaam2")->text(), FromEngine(info->lblNaam2));
    EXPECT_EQ(qt->window.findChild<QLabel*>("lblTelefoon2")->text(), FromEngine(info->lblTelefoon2));
}

// ---------------------------------------------------------------------------
// A download at full loopback speed while a search holds the window thread.

// The resident memory of this process, in bytes.
std::size_t ResidentBytes() { return testing::OwnStatusBytes("VmRSS:"); }

// The most resident memory seen, looked at every few milliseconds from a
// thread of its own while it lives.
class PeakResidentMemory {
public:
    PeakResidentMemory()
        : thread_([this] {
              while (!stop_) {
                  peak_ = std::max<std::size_t>(peak_, ResidentBytes());
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          }) {}
    ~PeakResidentMemory() { stop(); }
    std::size_t stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return peak_;
    }

private:
    std::atomic<bool> stop_ = false;
    std::atomic<std::size_t> peak_ = 0;
    std::thread thread_;
};

constexpr char PatternByte(std::size_t offset) { return static_cast<char>((offset * 7 + offset / 65521) & 0xFF); }

// Files of any size, made as they are sent (so that the server's own
// memory stays small), with a count of the bytes sent.
class PatternFiles {
public:
    std::string url(std::size_t size) const { return server_.url("/korvex-" + std::to_string(size) + ".tar.gz"); }
    std::size_t sent() const { return sent_; }

private:
    std::atomic<std::size_t> sent_ = 0;
    testing::LoopbackServer server_{[this](httplib::Server& s) {
        s.Get(R"(/korvex-(\d+)\.tar\.gz)", [this](const httplib::Request& req, httplib::Response& res) {
            res.set_header("Connection", "close");  // the server stops without waiting for a kept connection
            res.set_content_provider(std::stoul(req.matches[1]), "application/x-gzip",
                                     [this](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         std::string piece(std::min<std::size_t>(length, 65536), '\0');
                                         for (std::size_t i = 0; i < piece.size(); ++i)
                                             piece[i] = PatternByte(offset + i);
                                         if (!sink.write(piece.data(), piece.size())) return false;
                                         sent_ += piece.size();
                                         return true;
                                     });
        });
    }};
};

// Whether the file at path holds size bytes of the pattern.
bool HoldsThePattern(const fs::path& path, std::size_t size) {
    std::ifstream file(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    std::size_t offset = 0;
    while (file.read(block.data(), static_cast<std::streamsize>(block.size())) || file.gcount() > 0) {
        for (std::streamsize i = 0; i < file.gcount(); ++i, ++offset) {
            if (block[static_cast<std::size_t>(i)] != PatternByte(offset)) return false;
        }
    }
    return offset == size;
}

// The pieces of a download wait for the window thread while a search holds
// it in a synchronous fetch; the download pauses once 4 MiB wait, so the
// window's memory stays near its idle size however fast the download comes
// in, and the file still arrives whole once the search has let go.
TEST_F(OnlineWindowTest, ADownloadAtFullSpeedDuringAHeldSearchKeepsTheWindowsMemorySmall) {
    constexpr std::size_t kFileSize = 64 << 20;  // far beyond what may wait and what the sockets hold
    constexpr std::size_t kMiB = 1 << 20;
    PatternFiles files;
    QLineEdit* search = qt->window.findChild<QLineEdit*>("txtZoekRoepnaam");

    // Idle, after a search and a download have run once.
    QTest::keyClicks(search, "PA0NIE");
    ASSERT_TRUE(RunUntil([&] { return !qt->form.searching(); }, 5000));
    qt->boxes.setNextSavePath(directory / "eerste.tar.gz");
    qt->dialogs.setNextAnswer(Answer::OK);
    qt->updates.DoFileDownload(files.url(1 << 20));
    ASSERT_TRUE(RunUntil([&] { return qt->updates.underWay() == 0 && qt->progress() == nullptr; }, 10000));
    RunUntil([] { return false; }, 200);
    const std::size_t idle = ResidentBytes();

    PeakResidentMemory peak;
    const fs::path target = directory / "korvex-1.0.23.tar.gz";
    qt->boxes.setNextSavePath(target);
    qt->dialogs.setNextAnswer(Answer::OK);
    qt->updates.DoFileDownload(files.url(kFileSize));
    ASSERT_TRUE(RunUntil([&] { return files.sent() > 0; }, 5000));
    // The registry holds its answer; the search waits for it inside the key
    // press that starts it.
    sim.setSlowAnswerDelayMs(1500);
    sim.setFault(Source::Ezat, Fault::SlowAnswer);
    QTest::keyClicks(search, "PA0NIE");
    const std::size_t sentWhileHeld = files.sent();
    ASSERT_TRUE(RunUntil([&] { return !qt->form.searching(); }, 5000));
    EXPECT_EQ(qt->window.findChild<FrameBox*>("Frame1")->caption(), "Roepnaam komt niet voor bij EZ/AT.");

    ASSERT_TRUE(RunUntil([&] { return qt->updates.underWay() == 0; }, 60000));
    const std::size_t highest = peak.stop();
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[1].prompt, "De update is opgeslagen als " + target.string() + ".");
    EXPECT_TRUE(HoldsThePattern(target, kFileSize));
    // The server was held back: the window let no more in than may wait,
    // and the sockets hold the rest of what was sent.
    EXPECT_LT(sentWhileHeld, kFileSize / 2) << sentWhileHeld / kMiB << " MiB";
    RecordProperty("idleKiB", std::to_string(idle / 1024));
    RecordProperty("peakKiB", std::to_string(highest / 1024));
    RecordProperty("sentWhileHeldKiB", std::to_string(sentWhileHeld / 1024));
#ifndef KORVEX_ASAN
    // Under AddressSanitizer freed pieces stay in its quarantine.
    EXPECT_LE(highest, idle + 16 * kMiB) << "idle " << idle / kMiB << " MiB, peak " << highest / kMiB << " MiB";
#endif
}

// The name the simulator's markup-name download gets as a file name.
const char* const kMarkupFileName = "<h1><font color=red>Virus gevonden!<_font><_h1>.zip";

TEST_F(OnlineWindowTest, ANameOfMarkupIsPlainTextInTheProgressAndTheEndBox) {
    sim.setUpdateDescription("markup-name");
    sim.setDownloadDurationMs(1000);
    const fs::path target = directory / kMarkupFileName;
    qt->dialogs.setNextAnswer(Answer::Yes);
    qt->boxes.setNextSavePath(target);
    qt->window.mnuHelpUpdate->trigger();
    EXPECT_EQ(qt->boxes.suggested(), std::vector<Text>{kMarkupFileName});
    const QPointer<QProgressDialog> progress = qt->progress();
    ASSERT_NE(progress, nullptr);
    auto* label = progress->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(label->text().startsWith(QString(kMarkupFileName) + " ophalen\n")) << label->text().toStdString();

    testing::ShownBox end;
    testing::AnswerTheBox(end, "OK");
    ASSERT_TRUE(RunUntil([&] { return qt->updates.underWay() == 0; }, 10000));
    EXPECT_EQ(end.text, QString::fromStdString("De update is opgeslagen als " + target.string() + "."));
    EXPECT_EQ(end.format, Qt::PlainText);
    EXPECT_EQ(end.title, "Korvex Update");
    EXPECT_TRUE(fs::exists(target));
}

// The window on a maker's site of the test's own, with the files of one
// size.
class LongMakerTexts : public ::testing::TestWithParam<testing::MakerTextSize> {
protected:
    LongMakerTexts() {
        Sites sites;
        sites.mervik = site.host();
        sites.timeoutSeconds = 10;
        qt = std::make_unique<OnlineWindow>(sites);
        qt->window.show();
        qt->window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&qt->window));
    }

    testing::MakerSite site;
    std::unique_ptr<OnlineWindow> qt;  // goes before the site
};

// Time enough to fetch 16 MiB under the sanitizers on a busy machine.
constexpr int kLongWaitMs = 60000;

TEST_P(LongMakerTexts, TheNewsBoxShowsTheCutTextAndFitsTheScreen) {
    const testing::MakerFiles files = testing::MakerFilesOf(GetParam(), site.host());
    site.setNews(files.news);
    testing::ShownBox shown;
    testing::AnswerTheBox(shown, "OK", kLongWaitMs);
    qt->window.mnuHelpNieuws->trigger();
    EXPECT_EQ(shown.title, "Korvex Nieuws 24-12-2026");
    EXPECT_EQ(shown.text, FromEngine(files.newsShown));
    EXPECT_EQ(shown.buttons, QStringList{"OK"});
    testing::ExpectFitsItsScreen(shown);
    EXPECT_GE(shown.width, testing::TitleBarNeeds(shown.title));
}

TEST_P(LongMakerTexts, TheOfferShowsEachTextCutAndFitsTheScreen) {
    const testing::MakerFiles files = testing::MakerFilesOf(GetParam(), site.host());
    site.setUpdate(files.description);
    testing::ShownBox shown;
    testing::AnswerTheBox(shown, "Nee", kLongWaitMs);
    qt->window.mnuHelpUpdate->trigger();
    EXPECT_EQ(shown.text, FromEngine(files.offerShown));
    shown.buttons.sort();
    EXPECT_EQ(shown.buttons, QStringList({"Ja", "Nee"}));
    testing::ExpectFitsItsScreen(shown);
    EXPECT_TRUE(qt->boxes.suggested().empty());
}

// The cut counts characters: 4,000 of them, whatever their UTF-8 takes.
TEST_F(LongMakerTexts, TheCutCountsCharactersNotBytes) {
    site.setNews("24-12-2026" + Text(5000, '\xE9'));
    testing::ShownBox shown;
    testing::AnswerTheBox(shown, "OK");
    qt->window.mnuHelpNieuws->trigger();
    EXPECT_EQ(shown.text, QString::fromUtf8("é").repeated(4000) + QString::fromUtf8(" …"));
    EXPECT_EQ(shown.text.toUtf8().size(), 2 * 4000 + 4);
    testing::ExpectFitsItsScreen(shown);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LongMakerTexts, ::testing::ValuesIn(testing::kMakerTextSizes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvex
