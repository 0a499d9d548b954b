// The search's deadline and the boxes the user opens while a search waits
// for the callbook: the time they stand before the user does not count, so
// that the search still asks the phone directory once the callbook answers.
#include <gtest/gtest.h>

#include <QDialog>
#include <QFileDialog>
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include "tests/support/fixture_pages.hpp"
#include "tests/ui/qt_window.hpp"
#include "ui/box_watch.hpp"
#include "ui/qt_download_dialogs.hpp"

namespace korvex {
namespace {

using namespace std::chrono_literals;
using Clock = SearchBudget::Clock;
using testing::RunUntil;

const testing::Entry kJan{"Jan de Vries", "Dorpsstraat 1", "1234AB AMSTERDAM", "Nederland", "12"};
const Text kNoUpdate = "MIN=22MAJ=1TXT=MINUPD=MAJUPD=URL=EOF";
const Text kUpdate = "MIN=23MAJ=1TXT=Nieuw!MINUPD=MAJUPD=URL=http://mervik.test/korvex.zip EOF";

// A search of PA3XYZ goes up to the callbook: a licence, and a record with
// an e-mail address (so that the phone directory is all the other transfer
// is asked during the search).
void AnswerTheFirstSources(testing::QtWindow& qt) {
    qt.inet1.page = [](const Text& url) -> Text {
        if (url.starts_with(testing::RegistryUrl(""))) return testing::RegistryPage("A", "01-02-90", "31-12-25");
        return testing::DatabasePage("PA3XYZ", {"Jan", "j@x.nl", "", "", ""});
    };
}

// A download whose save dialog is shown for real, and cancelled.
class SaveDialogOnly final : public FileDownload {
public:
    void DoFileDownload(const Text&) override { boxes.askSavePath("korvex.zip"); }
    QtDownloadDialogs boxes;
};

// What is done to each modal box or dialog, in the order they come up.
using BoxHandler = std::function<void(QWidget& box)>;

// Hands each modal widget that comes up to the next handler, once each.
void HandleTheBoxes(std::vector<BoxHandler> handlers) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    auto state = std::make_shared<std::pair<std::vector<BoxHandler>, QWidget*>>(std::move(handlers), nullptr);
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, state, tries] {
        QWidget* box = QApplication::activeModalWidget();
        if (++*tries > 1000) {
            poll->deleteLater();  // never all there: give up
            return;
        }
        if (box == nullptr || box == state->second) return;
        state->second = box;
        const BoxHandler handler = state->first.front();
        state->first.erase(state->first.begin());
        if (state->first.empty()) poll->deleteLater();
        handler(*box);
    });
    poll->start();
}

void Press(QWidget& box, const QString& button) {
    for (QAbstractButton* b : static_cast<QMessageBox&>(box).buttons()) {
        if (b->text() == button) b->click();
    }
}

struct UserBox {
    const char* name;
    QAction* frmKorvex::*command;
    // The boxes in the order they come up; the last one stands three minutes.
    std::vector<const char*> answers;
    bool callbookAnswersWhileItStands = false;
    Text updateDescription = kNoUpdate;
    friend void PrintTo(const UserBox& b, std::ostream* os) { *os << b.name; }
};

class BoxesTheUserOpens : public ::testing::TestWithParam<UserBox> {};

TEST_P(BoxesTheUserOpens, DoNotCountAgainstTheSearchsDeadline) {
    testing::QtWindow qt(testing::TestSites());
    SaveDialogOnly download;
    qt.window.setFileDownload(download);
    Clock::time_point now{};
    qt.form.budget.now = [&now] { return now; };
    AnswerTheFirstSources(qt);
    qt.inet.page = [](const Text& url) -> Text {
        if (url.ends_with("news.txt")) return "13-07-2004Een nieuwe versie komt eraan.";
        if (url.ends_with("korvexupd.txt")) return GetParam().updateDescription;
        return testing::PhonePage("Dorpsstraat 1", "020-1234567");
    };
    ASSERT_TRUE(qt.showActive());
    QTest::keyClicks(qt.box(), "pa3xyz");
    ASSERT_TRUE(testing::SearchWaiting(qt.w()));

    std::vector<BoxHandler> handlers;
    const auto& answers = GetParam().answers;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const QString answer = QString::fromUtf8(answers[i]);
        const bool last = i + 1 == answers.size();
        handlers.push_back([&, answer, last](QWidget& box) {
            if (last) {
                now += 3min;
                if (GetParam().callbookAnswersWhileItStands) qt.inet1.complete(testing::CallbookPage(kJan));
            }
            if (auto* dialog = qobject_cast<QFileDialog*>(&box)) {
                dialog->reject();
            } else {
                Press(box, answer);
            }
        });
    }
    HandleTheBoxes(std::move(handlers));
    (qt.window.*GetParam().command)->trigger();
    if (!GetParam().callbookAnswersWhileItStands) qt.inet1.complete(testing::CallbookPage(kJan));

    ASSERT_TRUE(RunUntil([&] { return testing::SearchEnded(qt.w()); }));
    const bool phoneAsked = std::any_of(qt.inet.opened.begin(), qt.inet.opened.end(),
                                        [](const Text& url) { return url.starts_with("http://gids.test/"); });
    EXPECT_TRUE(phoneAsked);
    EXPECT_NE(qt.w().lblTelefoon2, "Niets gevonden");
    EXPECT_EQ(qt.w().lblNaam2, "Jan de Vries");
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, BoxesTheUserOpens,
    ::testing::Values(UserBox{"Over", &frmKorvex::mnuHelpOver, {"OK"}},
                      UserBox{"OverWhileTheCallbookAnswers", &frmKorvex::mnuHelpOver, {"OK"}, true},
                      UserBox{"Nieuws", &frmKorvex::mnuHelpNieuws, {"OK"}},
                      UserBox{"Update", &frmKorvex::mnuHelpUpdate, {"OK"}},
                      // The offer taken: the download's save dialog stands.
                      UserBox{"SaveDialog", &frmKorvex::mnuHelpUpdate, {"Ja", "cancel"}, false, kUpdate}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a box the same three minutes spend the budget: the phone directory
// is not asked.
TEST(BoxesTheUserOpens, WithoutOneTheTimeCounts) {
    testing::QtWindow qt(testing::TestSites());
    Clock::time_point now{};
    qt.form.budget.now = [&now] { return now; };
    AnswerTheFirstSources(qt);
    ASSERT_TRUE(qt.showActive());
    QTest::keyClicks(qt.box(), "pa3xyz");
    ASSERT_TRUE(testing::SearchWaiting(qt.w()));
    now += 3min;
    qt.inet1.complete(testing::CallbookPage(kJan));
    ASSERT_TRUE(testing::SearchEnded(qt.w()));
    EXPECT_TRUE(qt.inet.opened.empty());
    EXPECT_EQ(qt.w().lblTelefoon2, "Niets gevonden");
}

// How many boxes the watch has told open.
struct CountedBoxTime final : BoxTime {
    int open = 0;
    int told = 0;
    void boxOpened() override {
        ++open;
        ++told;
    }
    void boxClosed() override { --open; }
};

TEST(ModalBoxWatch, TellsModalWindowsFromShowUntilTheyHideOrGo) {
    CountedBoxTime time;
    {
        ModalBoxWatch watch(time);
        // Beside the window, as the download's progress: not before the user.
        QDialog beside;
        beside.setWindowModality(Qt::NonModal);
        beside.show();
        EXPECT_EQ(time.told, 0);

        QDialog box;
        box.setWindowModality(Qt::ApplicationModal);
        box.show();
        box.show();
        EXPECT_EQ(time.open, 1);
        box.hide();
        EXPECT_EQ(time.open, 0);

        auto* gone = new QDialog;
        gone->setWindowModality(Qt::ApplicationModal);
        gone->show();
        auto* inFront = new QDialog(gone);
        inFront->setWindowModality(Qt::WindowModal);
        inFront->show();
        EXPECT_EQ(time.open, 2);
        delete gone;  // with the one in front of it
        EXPECT_EQ(time.open, 0);

        box.show();
        EXPECT_EQ(time.open, 1);
    }
    // The watch gone, no box is left open.
    EXPECT_EQ(time.open, 0);
    EXPECT_EQ(time.told, 4);
}

}  // namespace
}  // namespace korvex
