// The first run in the window: a search that would ask placeholder hosts is
// told of once, in a message box of its own, before the sources are asked.
#include <gtest/gtest.h>

#include "desktop/first_run.hpp"
#include "tests/ui/qt_window.hpp"

namespace korvex {
namespace {

using testing::AnswerTheBox;
using testing::QtWindow;
using testing::ShownBox;

class FirstRun : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(qt.showActive()); }

    void search(const QString& callSign) {
        QTest::keyClicks(qt.box(), callSign);
        QTest::keyClick(qt.box(), Qt::Key_Return);
    }
    void endTheSearch() {
        qt.inet1.complete("");
        ASSERT_TRUE(testing::RunUntil([&] { return qt.box()->isEnabled(); }));
    }

    QtWindow qt;
};

TEST_F(FirstRun, WithoutSitesTheWindowSaysSoOnceAndSearchesOn) {
    const auto sites = qt.dir / "sites.ini";
    TellPlaceholderHostsInABox(qt.form, qt.dialogs, sites);
    ShownBox shown;
    std::vector<QString> titleWhenFetched;
    qt.inet1.page = [&](const Text&) {
        titleWhenFetched.push_back(shown.title);
        return Text();
    };
    AnswerTheBox(shown, "OK");
    search("pa3xyz");

    EXPECT_EQ(shown.title, "Korvex Webbronnen");
    EXPECT_TRUE(shown.modal);
    EXPECT_EQ(shown.icon, QMessageBox::NoIcon);
    EXPECT_EQ(shown.buttons, QStringList{"OK"});
    EXPECT_TRUE(shown.text.startsWith("Er is geen sites.ini")) << shown.text.toStdString();
    EXPECT_TRUE(shown.text.contains(QString::fromStdString(sites.string()))) << shown.text.toStdString();
    EXPECT_TRUE(shown.text.contains("korvex --demo")) << shown.text.toStdString();
    // Told before the first source was asked; the search went on.
    ASSERT_FALSE(titleWhenFetched.empty());
    EXPECT_EQ(titleWhenFetched.front(), "Korvex Webbronnen");
    endTheSearch();
    EXPECT_EQ(qt.label("lblVoortgang")->text(), "Zoeken gereed");

    // Once: the next search shows no box (one would be recorded here).
    const std::size_t fetched = qt.inet1.opened.size();
    qt.dialogs.setNextAnswer(Answer::OK);
    search("pa0nie");
    EXPECT_TRUE(qt.dialogs.preAnswered().empty());
    EXPECT_GT(qt.inet1.opened.size(), fetched);
}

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
