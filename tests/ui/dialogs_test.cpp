// Message boxes: pre-answered for tests, and the real modal box.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

#include "tests/ui/qt_window.hpp"
#include "ui/qt_dialogs.hpp"

namespace korvex {
namespace {

using testing::AnswerTheBox;
using testing::ShownBox;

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
    EXPECT_EQ(shown.buttons, QStringList{"OK"});
}

TEST(QtDialogs, AYesNoBoxAnswersInDutch) {
    QtDialogs dialogs;
    ShownBox shown;
    AnswerTheBox(shown, "Nee");
    EXPECT_EQ(dialogs.MsgBox("Versie 1.0.23 is beschikbaar. Downloaden?", Buttons::YesNo, "Update"), Answer::No);
    EXPECT_EQ(shown.title, "Update");
    EXPECT_EQ(shown.icon, QMessageBox::NoIcon);
    shown.buttons.sort();
    EXPECT_EQ(shown.buttons, QStringList({"Ja", "Nee"}));

    ShownBox again;
    AnswerTheBox(again, "Ja");
    EXPECT_EQ(dialogs.MsgBox("Downloaden?", Buttons::YesNo, ""), Answer::Yes);
}

}  // namespace
}  // namespace korvex
