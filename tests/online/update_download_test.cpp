// The download of an accepted update over libcurl against loopback servers:
// the whole file in place or nothing, with its progress shown.
#include "online/update_download.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "engine/transfer.hpp"
#include "headless/headless_event_loop.hpp"
#include "tests/support/fakes.hpp"
#include "tests/support/file_server.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/temp_directory.hpp"
#include "transport/curl_download.hpp"

namespace korvex {
namespace {

using testing::FileServer;
using testing::LoopbackServer;
using testing::RecordingDialogs;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Counted from the moment of the call, so each wait in a test gets its own ten seconds. The steady
// clock keeps a change of the system time from shortening or stretching it.
Clock::time_point Deadline() { return Clock::now() + std::chrono::seconds(10); }

// Save dialogs answered from a queue; progress boxes that record what they
// show and can be cancelled as the user would.
struct FakeDownloadDialogs : DownloadDialogs {
    // Shared between the fake and the progress box it hands out, so a test can still read what was
    // shown, and that the box was closed, after the download has destroyed its side.
    struct Box {
        Text fileName;
        std::vector<std::pair<std::int64_t, std::int64_t>> shown;
        std::function<void()> cancel;
        bool open = true;
    };

    // Answers for the coming save dialogs, front first. An empty queue or an empty optional stands
    // for a user who cancels.
    std::deque<std::optional<fs::path>> paths;
    std::vector<Text> asked;
    std::vector<std::shared_ptr<Box>> boxes;

    std::optional<fs::path> askSavePath(const Text& fileName) override {
        asked.push_back(fileName);
        if (paths.empty()) return std::nullopt;
        auto path = paths.front();
        paths.pop_front();
        return path;
    }

    // The caller owns the returned box, and destroying it is what counts as closing: the
    // destructor of Shown clears open. The cancel callback is kept in the record, where a test
    // calls it as the button would.
    std::unique_ptr<ProgressBox> openProgress(const Text& fileName, std::function<void()> cancel) override {
        struct Shown : ProgressBox {
            std::shared_ptr<Box> box;
            ~Shown() override { box->open = false; }
            void show(std::int64_t received, std::int64_t total) override { box->shown.emplace_back(received, total); }
        };
        auto box = std::make_shared<Box>();
        box->fileName = fileName;
        box->cancel = std::move(cancel);
        boxes.push_back(box);
        auto shown = std::make_unique<Shown>();
        shown->box = box;
        return shown;
    }
};

// A file that cannot be opened gives an empty string, just like an empty file; the tests use
// Entries to tell whether a file is there.
std::string Contents(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream all;
    all << file.rdbuf();
    return all.str();
}

// Directory iteration has no specified order, so the names are sorted to compare equal on every
// run.
std::vector<std::string> Entries(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The i / 251 term keeps the bytes from repeating every 256: byte 0 is 0 but byte 256 is 1, since
// 1792 + 1 leaves 1. A block that is lost, doubled or swapped therefore changes the content.
std::string Body(std::size_t size) {
    std::string body;
    for (std::size_t i = 0; i < size; ++i) body += static_cast<char>((i * 7 + i / 251) & 0xFF);
    return body;
}

// Holds the loop, the libcurl download, the fakes and a temporary folder for one test. downloads
// refers to several of these, so it is declared last and destroyed first. Nothing is received
// unless a test runs the loop, through runUntil, ended or the loop itself.
class UpdateDownload : public ::testing::Test {
protected:
    // Starts the download of url, saved at target.
    void start(const Text& url) {
        // Queued before the call because the save dialog is answered inside DoFileDownload;
        // afterwards the fake would find an empty queue and report a cancel.
        boxes.paths.push_back(target);
        downloads->DoFileDownload(url);
    }
    bool runUntil(const std::function<bool()>& done) { return loop.runUntil(done, Deadline()); }
    // Waits until no download is under way, whether it succeeded or failed; the dialogs tell
    // which. False means the deadline passed first.
    bool ended() {
        return runUntil([this] { return downloads->underWay() == 0; });
    }

    HeadlessEventLoop loop;
    CurlDownload download{loop, {1000, 3000}};
    FakeDownloadDialogs boxes;
    RecordingDialogs dialogs;
    testing::TempDirectory folder;
    const fs::path directory = folder.path();
    // Not const, because start reads it at the time of the call and a test may point it elsewhere
    // first.
    fs::path target = directory / "korvex-1.0.23.tar.gz";
    // Held by pointer so that a test can destroy it halfway through a download while the loop and
    // the fakes live on.
    std::unique_ptr<UpdateDownloads> downloads = std::make_unique<UpdateDownloads>(download, boxes, dialogs);
};

TEST_F(UpdateDownload, SavesTheWholeFileWithItsProgressShownAndTellsWhere) {
    FileServer file("/software/korvex/korvex-1.0.23.tar.gz", Body(300000), 16384);
    start(file.url());
    // The command returns while the download runs.
    EXPECT_EQ(downloads->underWay(), 1u);
    ASSERT_TRUE(ended());

    EXPECT_EQ(boxes.asked, std::vector<Text>{"korvex-1.0.23.tar.gz"});
    EXPECT_EQ(Contents(target), file.body());
    EXPECT_EQ(Entries(directory), std::vector<std::string>{"korvex-1.0.23.tar.gz"});  // no temporary file left

    ASSERT_EQ(boxes.boxes.size(), 1u);
    const auto& box = *boxes.boxes[0];
    EXPECT_EQ(box.fileName, "korvex-1.0.23.tar.gz");
    EXPECT_FALSE(box.open);
    ASSERT_GT(box.shown.size(), 1u);
    // Strictly rising: a report that repeats the previous count fails as well. The size check
    // above guarantees at least one comparison.
    for (std::size_t i = 1; i < box.shown.size(); ++i) EXPECT_GT(box.shown[i].first, box.shown[i - 1].first);
    EXPECT_EQ(box.shown.back(), std::make_pair(std::int64_t{300000}, std::int64_t{300000}));

    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].prompt, "De update is opgeslagen als " + target.string() + ".");
    EXPECT_EQ(dialogs.shown[0].title, "Korvex Update");

    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // The mask 0111 covers the execute bits of owner, group and others.
    EXPECT_EQ(info.st_mode & 0111, 0u) << "never executable";
}

// An update description may hold a line end behind its download address.
TEST_F(UpdateDownload, ALineEndBehindTheAddressIsNotPartOfWhatIsFetched) {
    FileServer file("/software/korvex/korvex-1.0.23.tar.gz", "archief");
    // The file name asked for and the single request below show that the line end was dropped
    // before either was derived from the address.
    start(file.url() + "\r\n");
    ASSERT_TRUE(ended());
    EXPECT_EQ(boxes.asked, std::vector<Text>{"korvex-1.0.23.tar.gz"});
    EXPECT_EQ(file.requests(), 1);
    EXPECT_EQ(Contents(target), "archief");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].prompt, "De update is opgeslagen als " + target.string() + ".");
}

TEST_F(UpdateDownload, AnOlderFileIsReplacedOnlyOnceTheNewOneIsWhole) {
    { std::ofstream(target, std::ios::binary) << "de vorige versie"; }
    FileServer file("/korvex-1.0.23.tar.gz", Body(200000));
    file.holdAfter(100000);
    start(file.url());
    // Both conditions are needed: the server may have sent its 100000 bytes before the client has
    // read and reported them. Testing holding() first also means that boxes[0] is looked at only
    // once the transfer has begun, when its progress box exists.
    ASSERT_TRUE(runUntil([&] {
        return file.holding() && boxes.boxes[0]->shown.size() > 0 && boxes.boxes[0]->shown.back().first == 100000;
    }));
    EXPECT_EQ(Contents(target), "de vorige versie");
    EXPECT_EQ(Entries(directory).size(), 2u);  // the older file and the one being written
    // Until this the server keeps back the other 100000 bytes, and ended() would run into its
    // deadline.
    file.release();
    ASSERT_TRUE(ended());
    EXPECT_EQ(Contents(target), file.body());
    EXPECT_EQ(Entries(directory), std::vector<std::string>{"korvex-1.0.23.tar.gz"});
}

TEST_F(UpdateDownload, ACancelledDownloadLeavesNothingAndSaysNothing) {
    { std::ofstream(target, std::ios::binary) << "de vorige versie"; }
    // 4 << 20 is 4194304 bytes, so at the hold after 100000 most of the file is still to come and
    // the cancel cannot arrive too late.
    FileServer file("/korvex-1.0.23.tar.gz", Body(4 << 20));
    file.holdAfter(100000);
    start(file.url());
    ASSERT_TRUE(runUntil([&] {
        return file.holding() && !boxes.boxes[0]->shown.empty() && boxes.boxes[0]->shown.back().first == 100000;
    }));
    boxes.boxes[0]->cancel();
    // Checked without running the loop in between: cancelling takes effect within the call itself.
    EXPECT_EQ(downloads->underWay(), 0u);
    EXPECT_FALSE(boxes.boxes[0]->open);
    file.release();
    // The condition is never true, so the loop runs the full 100 ms. That gives late data or a
    // late message the chance to appear before the checks that there is none.
    loop.runUntil([] { return false; }, Clock::now() + std::chrono::milliseconds(100));
    EXPECT_EQ(Contents(target), "de vorige versie");
    EXPECT_EQ(Entries(directory), std::vector<std::string>{"korvex-1.0.23.tar.gz"});
    EXPECT_TRUE(dialogs.shown.empty());
}

// One way for a server to fail: the name becomes part of the test's name, routes installs the
// handlers on a fresh server, and message is the exact text the user must be shown.
struct FailingServer {
    const char* name;
    std::function<void(httplib::Server&)> routes;
    Text message;
};

void PrintTo(const FailingServer& f, std::ostream* os) { *os << f.name; }

// Takes its parameter through WithParamInterface because UpdateDownload already derives from Test;
// TestWithParam would add a second Test base.
class FailedDownload : public UpdateDownload, public ::testing::WithParamInterface<FailingServer> {};

TEST_P(FailedDownload, LeavesNoPartialFileAndKeepsAnOlderOne) {
    { std::ofstream(target, std::ios::binary) << "de vorige versie"; }
    LoopbackServer server(GetParam().routes);
    start(server.url("/korvex-1.0.23.tar.gz"));
    ASSERT_TRUE(ended());
    EXPECT_EQ(Contents(target), "de vorige versie");
    EXPECT_EQ(Entries(directory), std::vector<std::string>{"korvex-1.0.23.tar.gz"});
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].prompt, GetParam().message);
    EXPECT_EQ(dialogs.shown[0].title, "Korvex Update");
    // at() throws when no progress box was opened, which fails the test instead of reading past
    // the end.
    EXPECT_FALSE(boxes.boxes.at(0)->open);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, FailedDownload,
    ::testing::Values(
        FailingServer{"NotFound",
                      [](httplib::Server& s) {
                          s.Get("/korvex-1.0.23.tar.gz", [](const httplib::Request&, httplib::Response& res) {
                              res.status = 404;
                              // A page with content, so that saving the body of an error answer
                              // over the older file would be noticed.
                              res.set_content("<!DOCTYPE HTML><h1>Not Found</h1>", "text/html");
                          });
                      },
                      "De update kon niet worden opgehaald: De server antwoordde met status 404.\r\n"
                      "Probeer het een andere keer nog eens"},
        FailingServer{"CutShort",
                      [](httplib::Server& s) {
                          s.Get("/korvex-1.0.23.tar.gz", [](const httplib::Request&, httplib::Response& res) {
                              // Announces 100000 bytes but delivers 30000: the first call, at
                              // offset 0, writes them, and the next, at offset 30000, returns
                              // false, which ends the answer early.
                              res.set_content_provider(100000, "application/x-gzip",
                                                       [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                                           if (offset >= 30000) return false;
                                                           return sink.write(std::string(30000, 'x').data(), 30000);
                                                       });
                          });
                      },
                      "De update kon niet worden opgehaald: Verbinding verbroken zonder volledig antwoord.\r\n"
                      "Probeer het een andere keer nog eens"},
        // The address is checked again at every hop: with user information
        // it is refused, as it is when named directly.
        FailingServer{"RedirectToUserInformation",
                      [](httplib::Server& s) {
                          s.Get("/korvex-1.0.23.tar.gz", [](const httplib::Request& req, httplib::Response& res) {
                              // The Host header leads the redirect back to this same server, where
                              // the route below would answer normally. The user information is
                              // thus the only reason for the fetch to fail.
                              res.set_redirect("http://user:password@" + req.get_header_value("Host") +
                                               "/elders.tar.gz");
                          });
                          s.Get("/elders.tar.gz", [](const httplib::Request&, httplib::Response& res) {
                              res.set_content("niet dit archief", "application/x-gzip");
                          });
                      },
                      "De update kon niet worden opgehaald: Ongeldig adres.\r\n"
                      "Probeer het een andere keer nog eens"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateDownload, ACancelledSaveDialogFetchesNothing) {
    FileServer file("/korvex-1.0.23.tar.gz", "archief");
    downloads->DoFileDownload(file.url());  // no path queued: the user cancels
    EXPECT_EQ(boxes.asked, std::vector<Text>{"korvex-1.0.23.tar.gz"});
    EXPECT_EQ(downloads->underWay(), 0u);
    // Time for a request that should not have been made to reach the server before its count is
    // read.
    loop.runUntil([] { return false; }, Clock::now() + std::chrono::milliseconds(50));
    EXPECT_EQ(file.requests(), 0);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(UpdateDownload, AFolderThatCannotBeWrittenIsToldBeforeAnythingIsFetched) {
    FileServer file("/korvex-1.0.23.tar.gz", "archief");
    // The parent folder does not exist, so the file cannot be created there. The checks follow
    // start without running the loop, which shows that the message comes from within the call.
    target = directory / "bestaat-niet" / "korvex-1.0.23.tar.gz";
    start(file.url());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].prompt, "De update kon niet worden opgeslagen als " + target.string() +
                                           ".\r\nProbeer het een andere keer nog eens");
    EXPECT_EQ(downloads->underWay(), 0u);
    EXPECT_EQ(file.requests(), 0);
    EXPECT_TRUE(boxes.boxes.empty());
}

class ForeignDownloadAddress : public UpdateDownload, public ::testing::WithParamInterface<const char*> {};

TEST_P(ForeignDownloadAddress, FailsBeforeAnythingIsAskedOrFetched) {
    try {
        start(GetParam());
        // Reached only when nothing was thrown. It records the failure and goes on, so the checks
        // below still report what was asked or opened.
        ADD_FAILURE() << "started";
    } catch (const StepFailure& failure) {
        EXPECT_EQ(failure.number(), transfer_failure::kBadAddress);
    }
    EXPECT_TRUE(boxes.asked.empty());
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(downloads->underWay(), 0u);
    EXPECT_TRUE(Entries(directory).empty());
}

// Other schemes, a path without a host, and a line end in the middle of an address, which is
// refused although one at the very end is accepted.
INSTANTIATE_TEST_SUITE_P(Addresses, ForeignDownloadAddress,
                         ::testing::Values("file:///etc/passwd", "javascript:alert('Korvex')",
                                           "/software/korvex/korvex-1.0.23.tar.gz", "ftp://127.0.0.1/korvex.zip",
                                           "http://127.0.0.1/korvex\r\n.zip"));

TEST_F(UpdateDownload, EndingTheProgramRemovesWhatADownloadHadWritten) {
    FileServer file("/korvex-1.0.23.tar.gz", Body(4 << 20));
    file.holdAfter(100000);
    start(file.url());
    ASSERT_TRUE(runUntil([&] {
        return file.holding() && !boxes.boxes[0]->shown.empty() && boxes.boxes[0]->shown.back().first == 100000;
    }));
    EXPECT_EQ(Entries(directory).size(), 1u);  // the file being written
    // Destroys the object with its download still held, as at the end of the program. The loop
    // does not run again, so the destructor itself has to remove the partial file and close the
    // box.
    downloads.reset();
    EXPECT_TRUE(Entries(directory).empty());
    EXPECT_FALSE(boxes.boxes[0]->open);
    file.release();
}

}  // namespace
}  // namespace korvex
