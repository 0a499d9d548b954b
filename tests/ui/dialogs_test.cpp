// Message boxes: pre-answered for tests, and the real modal box.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

#include "qt_dialogs.hpp"
#include "qt_window.hpp"

namespace korvex {
namespace {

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

struct Shown {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::Information;
    QStringList buttons;
    bool modal = false;
    Qt::TextFormat format = Qt::AutoText;
};

// Looks at the modal box once it is up, then presses the button named press.
void AnswerTheBox(Shown& shown, const QString& press) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, tries, &shown, press] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            if (++*tries > 300) poll->deleteLater();  // never there: give up
            return;
        }
        shown.title = box->windowTitle();
        shown.text = box->text();
        shown.icon = box->icon();
        shown.modal = box->isModal();
        shown.format = box->textFormat();
        for (QAbstractButton* button : box->buttons()) shown.buttons << button->text();
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == press) button->click();
        }
        poll->deleteLater();
    });
    poll->start();
}

TEST(QtDialogs, AnOkBoxIsModalWithoutIconAndCarriesTheProgramsTitle) {
    QtDialogs dialogs;
    Shown shown;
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
    Shown shown;
    AnswerTheBox(shown, "Nee");
    EXPECT_EQ(dialogs.MsgBox("Versie 1.0.23 is beschikbaar. Downloaden?", Buttons::YesNo, "Update"), Answer::No);
    EXPECT_EQ(shown.title, "Update");
    EXPECT_EQ(shown.icon, QMessageBox::NoIcon);
    shown.buttons.sort();
    EXPECT_EQ(shown.buttons, QStringList({"Ja", "Nee"}));

    Shown again;
    AnswerTheBox(again, "Ja");
    EXPECT_EQ(dialogs.MsgBox("Downloaden?", Buttons::YesNo, ""), Answer::Yes);
}

}  // namespace
}  // namespace korvex
