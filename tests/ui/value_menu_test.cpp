// The context menu of the found values: "Kopiëren" and "Alles kopiëren" on
// a right click, checked on the clipboard; clicks that go through the
// window system as a user's do.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QMenu>

#include "tests/support/fixture_pages.hpp"
#include "tests/ui/qt_window.hpp"

namespace korvex {
namespace {

using testing::QtWindow;
using testing::RunUntil;

class ValueMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qt.showActive());
        QGuiApplication::clipboard()->setText(QStringLiteral("vorige"));
    }

    QPoint inWindow(QWidget* widget) const { return widget->mapTo(&qt.window, widget->rect().center()); }

    // The menu a right click on the label opens; nullptr when none opens.
    QMenu* rightClick(QWidget* label) {
        QTest::mouseClick(qt.window.windowHandle(), Qt::RightButton, {}, inWindow(label));
        RunUntil([] { return QApplication::activePopupWidget() != nullptr; }, 1000);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    QAction* entry(QMenu* menu, const QString& caption) {
        for (QAction* action : menu->actions()) {
            if (action->iconText() == caption) return action;
        }
        ADD_FAILURE() << caption.toStdString();
        return nullptr;
    }

    // Chooses the entry with the mouse, as a user does.
    void choose(QMenu* menu, const QString& caption) {
        QAction* action = entry(menu, caption);
        ASSERT_NE(action, nullptr);
        QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, menu->actionGeometry(action).center());
        EXPECT_TRUE(RunUntil([] { return QApplication::activePopupWidget() == nullptr; }, 1000));
    }

    QString clipboard() const { return QGuiApplication::clipboard()->text(); }

    QtWindow qt{testing::TestSites()};
};

struct ValueLabel {
    const char* name;
    Field<Text> Weergave::*field;
    friend void PrintTo(const ValueLabel& v, std::ostream* os) { *os << v.name; }
};

class CopyValue : public ValueMenuTest, public ::testing::WithParamInterface<ValueLabel> {};

TEST_P(CopyValue, KopierenPutsTheValueOnTheClipboard) {
    qt.w().*GetParam().field = "J\xE9r\xF4me & \x80";
    QMenu* menu = rightClick(qt.label(GetParam().name));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(menu)->childCount(), 2);
    choose(menu, QString::fromUtf8("Kopiëren"));
    EXPECT_EQ(clipboard(), QString::fromUtf8("Jérôme & €"));
    // Nothing went to the shell, and the search box kept the focus.
    EXPECT_TRUE(qt.shell.opened.empty());
    EXPECT_EQ(QApplication::focusWidget(), qt.box());
}

INSTANTIATE_TEST_SUITE_P(
    Labels, CopyValue,
    ::testing::Values(
        ValueLabel{"lblRoepnaam2", &Weergave::lblRoepnaam2}, ValueLabel{"lblMachtiging2", &Weergave::lblMachtiging2},
        ValueLabel{"lblBeginMachtiging2", &Weergave::lblBeginMachtiging2},
        ValueLabel{"lblEindeMachtiging2", &Weergave::lblEindeMachtiging2},
        ValueLabel{"lblVoornaam2", &Weergave::lblVoornaam2}, ValueLabel{"lblEmail2", &Weergave::lblEmail2},
        ValueLabel{"lblHomepage2", &Weergave::lblHomepage2}, ValueLabel{"lblAX252", &Weergave::lblAX252},
        ValueLabel{"lblNaam2", &Weergave::lblNaam2}, ValueLabel{"lblAdres2", &Weergave::lblAdres2},
        ValueLabel{"lblWoonplaats2", &Weergave::lblWoonplaats2}, ValueLabel{"lblLand2", &Weergave::lblLand2},
        ValueLabel{"lblTelefoon2", &Weergave::lblTelefoon2}, ValueLabel{"lblRegio2", &Weergave::lblRegio2}),
    [](const auto& info) { return std::string(info.param.name); });

// The whole record as the window shows it: each caption label's text with
// the value beside it, one per line.
TEST_F(ValueMenuTest, AllesKopierenPutsTheRecordOnTheClipboardAsShown) {
    qt.w().lblRoepnaam2 = "PA3XYZ";
    qt.w().lblVoornaam2 = "J\xE9r\xF4me";
    qt.w().lblEmail2 = "pa3xyz@example.nl";
    qt.w().lblNaam2 = "J. Jansen";
    qt.w().lblWoonplaats2 = "1234 AB 's-Hertogenbosch";
    qt.w().lblTelefoon2 = "Niets gevonden";
    qt.w().lblRegio2 = "21";
    QMenu* menu = rightClick(qt.label("lblAdres2"));  // an empty one offers the record too
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(entry(menu, QString::fromUtf8("Kopiëren"))->isEnabled());
    choose(menu, QString::fromUtf8("Alles kopiëren"));

    QStringList lines;
    for (const auto& [caption, value] : std::initializer_list<std::pair<const char*, const char*>>{
             {"lblRoepnaam", "lblRoepnaam2"},
             {"lblVoornaam", "lblVoornaam2"},
             {"lblEmail", "lblEmail2"},
             {"lblNaam", "lblNaam2"},
             {"lblwoonplaats", "lblWoonplaats2"},
             {"lblTelefoon", "lblTelefoon2"},
             {"lblRegio", "lblRegio2"},
         }) {
        lines << qt.label(caption)->text() + ": " + qt.label(value)->text();
    }
    EXPECT_EQ(clipboard(), lines.join('\n'));
    EXPECT_EQ(clipboard(), QString::fromUtf8("Roepnaam: PA3XYZ\nVoornaam: Jérôme\nE-mail: pa3xyz@example.nl\n"
                                             "Naam: J. Jansen\nWoonplaats: 1234 AB 's-Hertogenbosch\n"
                                             "Telefoon: Niets gevonden\nRegio: 21"));
    EXPECT_EQ(QApplication::focusWidget(), qt.box());
}

TEST_F(ValueMenuTest, WithNothingShownNeitherEntryCopies) {
    QMenu* menu = rightClick(qt.label("lblNaam2"));
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(entry(menu, QString::fromUtf8("Kopiëren"))->isEnabled());
    EXPECT_FALSE(entry(menu, QString::fromUtf8("Alles kopiëren"))->isEnabled());
    menu->close();
    EXPECT_EQ(clipboard(), "vorige");
}

// What the menu copies is what the window showed when it opened.
TEST_F(ValueMenuTest, AValueThatChangesWhileTheMenuIsOpenIsCopiedAsItWasShown) {
    qt.w().lblNaam2 = "J. Jansen";
    QMenu* menu = rightClick(qt.label("lblNaam2"));
    ASSERT_NE(menu, nullptr);
    qt.w().lblNaam2 = "";
    choose(menu, QString::fromUtf8("Kopiëren"));
    EXPECT_EQ(clipboard(), "J. Jansen");
}

// A link keeps its own click and pointer: the right click opens the menu
// and nothing else; a left click still opens the address.
TEST_F(ValueMenuTest, ALinkOffersTheMenuAndKeepsItsClick) {
    qt.form.HuidigeRoepnaam = "PA3XYZ";
    qt.w().lblHomepage2 = "www.example.nl";
    QLabel* link = qt.label("lblHomepage2");
    QTest::mouseMove(qt.window.windowHandle(), inWindow(link));
    EXPECT_TRUE(qt.window.handPointerShown());
    QMenu* menu = rightClick(link);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(qt.shell.opened.empty());
    choose(menu, QString::fromUtf8("Kopiëren"));
    EXPECT_EQ(clipboard(), "www.example.nl");
    EXPECT_TRUE(qt.shell.opened.empty());
    EXPECT_TRUE(qt.window.handPointerShown());

    QTest::mouseClick(qt.window.windowHandle(), Qt::LeftButton, {}, inWindow(link));
    EXPECT_EQ(qt.shell.opened, std::vector<Text>{"http://www.example.nl"});
    EXPECT_EQ(QApplication::focusWidget(), qt.box());
}

// Typing goes on in the search box while and after the menu is shown.
TEST_F(ValueMenuTest, TheSearchBoxKeepsTheFocusThroughout) {
    QTest::keyClick(qt.window.windowHandle(), Qt::Key_P);  // the first key clears the record
    qt.w().lblNaam2 = "J. Jansen";
    QMenu* menu = rightClick(qt.label("lblNaam2"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), qt.box());
    choose(menu, QString::fromUtf8("Alles kopiëren"));
    EXPECT_EQ(QApplication::focusWidget(), qt.box());
    EXPECT_TRUE(qt.box()->hasFocus());
    QTest::keyClick(qt.window.windowHandle(), Qt::Key_A);
    EXPECT_EQ(qt.box()->text(), "PA");
    EXPECT_EQ(clipboard(), "Naam: J. Jansen");
}

}  // namespace
}  // namespace korvex
