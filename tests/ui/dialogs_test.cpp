// Message boxes: pre-answered for tests, and the real modal box.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTimer>

#include "codec/windows1252.hpp"
#include "tests/ui/qt_window.hpp"
#include "ui/qt_dialogs.hpp"

namespace korvex {
namespace {

using testing::AnswerTheBox;
using testing::ShownBox;

// Checks the two ways a message box gets its answer. Answers queued with setNextAnswer are used up
// in the order given and each box is recorded instead of shown. Without a queued answer MsgBox
// shows a real modal box and returns only when it has closed, so those tests call AnswerTheBox
// first and then check what it left in a ShownBox. The parameterised suites use this to bound the
// box's size: wide enough for its title, never taller than its screen.
TEST(QtDialogs, PreAnsweredBoxesAreNotShownAndAnswerInOrder) {
    QtDialogs dialogs;
    dialogs.setNextAnswer(Answer::Yes);
    dialogs.setNextAnswer(Answer::OK);
    EXPECT_EQ(dialogs.MsgBox("Nieuwe versie. Downloaden?", Buttons::YesNo, "Update"), Answer::Yes);
    EXPECT_EQ(dialogs.MsgBox("Een roepnaam begint met een P.", Buttons::OK, ""), Answer::OK);
    ASSERT_EQ(dialogs.preAnswered().size(), 2u);
    EXPECT_EQ(dialogs.preAnswered()[0].title, "Update");
    EXPECT_EQ(dialogs.preAnswered()[0].buttons, Buttons::YesNo);
    EXPECT_EQ(dialogs.preAnswered()[1].title, "Korvex");  // the program's title
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(QtDialogs, AnOkBoxIsModalWithoutIconAndCarriesTheProgramsTitle) {
    QtDialogs dialogs;
    ShownBox shown;
    AnswerTheBox(shown, "OK");
    EXPECT_EQ(dialogs.MsgBox("Geen cijfer op derde plek", Buttons::OK, ""), Answer::OK);
    EXPECT_EQ(shown.title, "Korvex");
    EXPECT_EQ(shown.text, "Geen cijfer op derde plek");
    EXPECT_EQ(shown.icon, QMessageBox::NoIcon);
    EXPECT_TRUE(shown.modal);
    EXPECT_EQ(shown.format, Qt::PlainText);
    // The whole list is compared, so an extra button would fail here too.
    EXPECT_EQ(shown.buttons, QStringList{"OK"});
}

TEST(QtDialogs, AYesNoBoxAnswersInDutch) {
    QtDialogs dialogs;
    ShownBox shown;
    AnswerTheBox(shown, "Nee");
    EXPECT_EQ(dialogs.MsgBox("Versie 1.0.23 is beschikbaar. Downloaden?", Buttons::YesNo, "Update"), Answer::No);
    EXPECT_EQ(shown.title, "Update");
    EXPECT_EQ(shown.icon, QMessageBox::NoIcon);
    // Qt orders a box's buttons by the platform's layout, so the captions are sorted before
    // comparing.
    shown.buttons.sort();
    EXPECT_EQ(shown.buttons, QStringList({"Ja", "Nee"}));

    ShownBox again;
    AnswerTheBox(again, "Ja");
    EXPECT_EQ(dialogs.MsgBox("Downloaden?", Buttons::YesNo, ""), Answer::Yes);
}

struct TitledBox {
    const char* name;
    const char* title;
    const char* text;
    // GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
    // instead of the struct's raw bytes.
    friend void PrintTo(const TitledBox& b, std::ostream* os) { *os << b.name; }
};

class BoxWidth : public ::testing::TestWithParam<TitledBox> {};

// However short its text, a box leaves its title bar room for the whole
// title in bold and for the icon and buttons beside it.
TEST_P(BoxWidth, IsAtLeastWhatItsTitleNeeds) {
    QtDialogs dialogs;
    ShownBox shown;
    AnswerTheBox(shown, "OK");
    dialogs.MsgBox(GetParam().text, Buttons::OK, GetParam().title);
    EXPECT_EQ(shown.text, GetParam().text);
    // Measured on the title the box ended up with, not on the parameter: for the ProgramTitle
    // case, which passes an empty title, that is the program's own.
    EXPECT_GE(shown.width, testing::TitleBarNeeds(shown.title)) << shown.title.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Boxes, BoxWidth,
                         ::testing::Values(TitledBox{"EmptyNews", "Korvex Nieuws 14-07-2004", ""},
                                           TitledBox{"OneWord", "Korvex Nieuws 14-07-2004", "Hallo!"},
                                           TitledBox{"NoNews", "Korvex nieuws", "Er is geen nieuws."},
                                           TitledBox{"ProgramTitle", "", "P"},
                                           TitledBox{"LongTitle", "Korvex Nieuws QSL-avond in het clubhuis", "Ja"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The cases above run as Boxes/BoxWidth, so a plain TEST may use the name BoxWidth without mixing
// two fixtures in one suite.
TEST(BoxWidth, ALongTextKeepsTheWidthItNeedsItself) {
    QtDialogs dialogs;
    ShownBox shown;
    AnswerTheBox(shown, "OK");
    // Sixty letters without a space leave no place to break between words, so the box has to grow
    // beyond the line's own width.
    const QString text(60, QLatin1Char('W'));
    dialogs.MsgBox(text.toStdString(), Buttons::OK, "Korvex");
    EXPECT_GT(shown.width, QFontMetrics(QApplication::font()).horizontalAdvance(text));
}

struct TallText {
    const char* name;
    QString text;
    friend void PrintTo(const TallText& t, std::ostream* os) { *os << t.name; }
};

class BoxHeight : public ::testing::TestWithParam<TallText> {};

// A text taller than the screen scrolls inside the box; the box, its title
// and its buttons stay as they are, and OK is reached.
TEST_P(BoxHeight, IsNeverTallerThanItsScreen) {
    const QString title = QStringLiteral("Korvex Nieuws 24-12-2026");
    QtDialogs dialogs;
    ShownBox shown;
    AnswerTheBox(shown, "OK");
    // MsgBox takes Windows-1252 bytes. The texts use only characters which that set has, such as é
    // and the ellipsis, so what is shown can be compared with the original QString.
    EXPECT_EQ(dialogs.MsgBox(Utf8ToWindows1252(GetParam().text.toStdString()), Buttons::OK,
                             Utf8ToWindows1252(title.toStdString())),
              Answer::OK);
    EXPECT_EQ(shown.text, GetParam().text);
    EXPECT_EQ(shown.title, title);
    EXPECT_EQ(shown.buttons, QStringList{"OK"});
    EXPECT_EQ(shown.format, Qt::PlainText);
    EXPECT_GE(shown.width, testing::TitleBarNeeds(title));
    testing::ExpectFitsItsScreen(shown);
    // Each of these texts is taller than the offscreen platform's screen
    // (800 pixels high); on a larger screen some fit without scrolling.
    if (shown.scrolledText) {
        // The scrolled text is expected with LF alone: a message of "a\r\n" lines is compared as
        // "a\n" lines, while shown.text above keeps the CR LF.
        QString lines = GetParam().text;
        lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        EXPECT_EQ(*shown.scrolledText, lines);
    } else {
        EXPECT_NE(QGuiApplication::platformName(), "offscreen");
    }
}

QString Repeated(const char* piece, int times) { return QString::fromUtf8(piece).repeated(times); }

// The cases come to 3992, 3999, 4000 and 4000 characters: 285 times 14 plus 2, 1333 times 3, 4000
// times 1 and 400 times 10. They differ in what makes them tall: wrapped words, many short lines,
// one word without a break, and accents with line ends.
INSTANTIATE_TEST_SUITE_P(Texts, BoxHeight,
                         ::testing::Values(TallText{"FourThousandCharactersOfWords",
                                                    Repeated("Korvex nieuws ", 285) + QString::fromUtf8(" …")},
                                           TallText{"TwoThousandLines", Repeated("a\r\n", 1333)},
                                           TallText{"OneWordOfFourThousandCharacters", Repeated("W", 4000)},
                                           TallText{"AccentsAndLineEnds", Repeated("café \xC3\xA9\xC3\xA9n\r\n", 400)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BoxHeight, AShortTextIsShownAsEver) {
    QtDialogs dialogs;
    ShownBox shown;
    AnswerTheBox(shown, "OK");
    dialogs.MsgBox("Er is geen nieuws.", Buttons::OK, "Korvex nieuws");
    // An empty optional means that the box did not take the scrolling form.
    EXPECT_FALSE(shown.scrolledText.has_value());
    testing::ExpectFitsItsScreen(shown);
}

}  // namespace
}  // namespace korvex
