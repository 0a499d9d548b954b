// The link labels and the window-wide pointer, driven by mouse events that
// go through the window system as a user's do.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QHelpEvent>
#include <QTextDocument>
#include <QToolTip>

#include "tests/ui/qt_window.hpp"

namespace korvex {
namespace {

using testing::EffectiveCursor;
using testing::IsHand;
using testing::QtWindow;

// Checks the link labels and the hand pointer by sending mouse events to the top window, then
// reading the pointer, the tool tips and the addresses the fake shell recorded. A test writes a
// caption through the record, moves to the label's place in the window and may then click there.
// Caption and call sign must be set before the move, because the hover decides on the hand and
// composes the tool tip. The hand is one state for the whole window, so checks may ask about a
// control the mouse is not over.
class PointerTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running on a window that never became active.
    // The call sign is set directly, without a search, because the tool tips name it.
    void SetUp() override {
        ASSERT_TRUE(qt.showActive());
        qt.form.HuidigeRoepnaam = "PA3XYZ";
    }

    QPoint inWindow(QWidget* widget, QPoint at) const { return widget->mapTo(&qt.window, at); }
    // The move is a single event at its destination, with nothing sent for the points between. A
    // jump from control to control therefore never touches the bare frame, which would take the
    // hand away.
    void moveTo(QWidget* widget, QPoint at) { QTest::mouseMove(qt.window.windowHandle(), inWindow(widget, at)); }
    void moveOnto(QWidget* widget) { moveTo(widget, widget->rect().center()); }
    void clickOn(QWidget* widget) {
        QTest::mouseClick(qt.window.windowHandle(), Qt::LeftButton, {}, inWindow(widget, widget->rect().center()));
    }
    bool handOver(QWidget* widget) const { return IsHand(EffectiveCursor(widget), qt.window); }

    QtWindow qt;
};

TEST_F(PointerTest, HandOverALinkStaysOverOtherControlsUntilTheBareFrame) {
    qt.w().lblEmail2 = "pa3xyz@example.nl";
    QLabel* email2 = qt.label("lblEmail2");
    QLabel* email = qt.label("lblEmail");
    QWidget* frame2 = qt.find("Frame2");

    moveOnto(email2);
    EXPECT_TRUE(qt.window.handPointerShown());
    EXPECT_TRUE(handOver(email2));
    EXPECT_TRUE(handOver(qt.label("lblNaam2")));  // the pointer is the window's

    // A label without a handler of its own keeps the hand.
    moveOnto(email);
    EXPECT_TRUE(qt.window.handPointerShown());
    EXPECT_TRUE(handOver(email));

    // So does the search box, though it has a pointer of its own.
    moveOnto(qt.box());
    EXPECT_TRUE(qt.window.handPointerShown());
    EXPECT_TRUE(handOver(qt.box()));

    // The bare surface of a frame restores the default pointer.
    moveTo(frame2, QPoint(frame2->width() - 4, frame2->height() - 4));
    EXPECT_FALSE(qt.window.handPointerShown());
    EXPECT_FALSE(handOver(email));
    // Dropping the hand gives each widget its usual pointer again: the arrow for a label that sets
    // none, the I-beam for the edit box.
    EXPECT_EQ(EffectiveCursor(email).shape(), Qt::ArrowCursor);
    EXPECT_EQ(EffectiveCursor(qt.box()).shape(), Qt::IBeamCursor);
}

TEST_F(PointerTest, TheBareWindowRestoresTheDefaultPointer) {
    qt.w().lblHomepage2 = "www.example.nl";
    moveOnto(qt.label("lblHomepage2"));
    // Without this, the last check would also pass if the hand had never appeared.
    ASSERT_TRUE(qt.window.handPointerShown());
    QWidget* client = qt.find("clientArea");
    moveTo(client, QPoint(212, 5));  // between Frame1 and Frame2
    // Guards the coordinates: if a layout change put a control at this point, the test would no
    // longer reach the bare window.
    ASSERT_EQ(client->childAt(212, 5), nullptr);
    EXPECT_FALSE(qt.window.handPointerShown());
}

TEST_F(PointerTest, MovesOverControlsInsideAFrameAreNotItsBareSurface) {
    qt.w().lblEmail2 = "pa3xyz@example.nl";
    moveOnto(qt.label("lblEmail2"));
    ASSERT_TRUE(qt.window.handPointerShown());
    // Every control of the personal and search frames, the link labels
    // themselves included, keeps the hand.
    for (const char* name : {"lblVoornaam", "lblVoornaam2", "lblHomepage", "lblAX25", "lblAX252", "lblEmail2",
                             "lblRoepnaamZoek", "txtZoekRoepnaam", "lblNaam2"}) {
        moveOnto(qt.find(name));
        EXPECT_TRUE(qt.window.handPointerShown()) << name;
    }
}

TEST_F(PointerTest, TheBusySquareHiddenIsBareSurface) {
    qt.w().lblEmail2 = "pa3xyz@example.nl";
    moveOnto(qt.label("lblEmail2"));
    ASSERT_TRUE(qt.window.handPointerShown());
    moveOnto(qt.label("lblVoortgangIndicator"));  // hidden: the frame itself is there
    EXPECT_FALSE(qt.window.handPointerShown());
}

struct LinkCase {
    const char* name;
    const char* label;
    Text caption;
    // An empty text also means that the hover must not show the hand.
    QString toolTip;  // "" when none is set
    std::vector<Text> opened;
    // Found by GoogleTest through the argument's type, so a failure names the case instead of
    // dumping the struct's bytes.
    friend void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }
};

class LinkLabel : public PointerTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkLabel, HoverSetsTheToolTipAndTheHandAndClickOpensTheAddress) {
    // The conditional below yields the record's field itself, not a copy, so the assignment
    // reaches the label on screen.
    const LinkCase& c = GetParam();
    (std::string(c.label) == "lblEmail2" ? qt.w().lblEmail2 : qt.w().lblHomepage2) = c.caption;
    QLabel* label = qt.label(c.label);

    moveOnto(label);
    EXPECT_EQ(label->toolTip(), c.toolTip);
    EXPECT_EQ(qt.window.handPointerShown(), !c.toolTip.isEmpty());
    clickOn(label);
    // Comparing the whole list catches a second opening as well as a wrong address, and for an
    // empty caption it demands that the click opened nothing.
    EXPECT_EQ(qt.shell.opened, c.opened);
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinkLabel,
    ::testing::Values(
        LinkCase{"Email", "lblEmail2", "pa3xyz@example.nl", "Stuur PA3XYZ een E-mail.", {"Mailto:pa3xyz@example.nl"}},
        LinkCase{"EmptyEmail", "lblEmail2", "", "", {}},
        LinkCase{"Homepage",
                 "lblHomepage2",
                 "www.example.nl/~pa3xyz",
                 "Ga naar de homepage van PA3XYZ.",
                 {"http://www.example.nl/~pa3xyz"}},
        LinkCase{"EmptyHomepage", "lblHomepage2", "", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PointerTest, AToolTipStaysWhenTheLabelIsEmptiedAndNamesTheCallSignOfTheHover) {
    qt.w().lblEmail2 = "pa3xyz@example.nl";
    QLabel* email2 = qt.label("lblEmail2");
    moveOnto(email2);
    qt.form.HuidigeRoepnaam = "PA0NEW";
    // A move within the same label is enough to compose the text again: the first hover named
    // PA3XYZ, this one names PA0NEW.
    moveTo(email2, QPoint(1, 1));
    EXPECT_EQ(email2->toolTip(), "Stuur PA0NEW een E-mail.");
    qt.w().lblEmail2 = "";
    moveOnto(email2);
    // Hovering over an emptied label leaves the earlier text in place rather than clearing it.
    EXPECT_EQ(email2->toolTip(), "Stuur PA0NEW een E-mail.");
}

// What a tool tip shows: Qt reads a text that looks like markup as markup.
QString Shown(const QString& toolTip) {
    if (!Qt::mightBeRichText(toolTip)) return toolTip;
    QTextDocument document;
    document.setHtml(toolTip);
    return document.toPlainText();
}

TEST_F(PointerTest, AToolTipShowsTheCallSignAsPlainText) {
    for (const char* label : {"lblEmail2", "lblHomepage2"}) {
        // The call sign contains a complete tag, so Qt would take the tip for markup and lose part
        // of the name unless the text is prepared for that.
        qt.form.HuidigeRoepnaam = "PA1<hr><s";
        (std::string(label) == "lblEmail2" ? qt.w().lblEmail2 : qt.w().lblHomepage2) = "x";
        QLabel* link = qt.label(label);
        moveOnto(link);
        const QString expected =
            std::string(label) == "lblEmail2" ? "Stuur PA1<hr><s een E-mail." : "Ga naar de homepage van PA1<hr><s.";
        ASSERT_EQ(link->toolTip(), expected);

        // Sending the help event directly asks for the tip at once, without waiting for Qt's hover
        // delay.
        QHelpEvent help(QEvent::ToolTip, link->rect().center(), link->mapToGlobal(link->rect().center()));
        QCoreApplication::sendEvent(link, &help);
        EXPECT_TRUE(QToolTip::isVisible()) << label;
        EXPECT_EQ(Shown(QToolTip::text()).toStdString(), expected.toStdString()) << label;
        QToolTip::hideText();
    }
}

TEST_F(PointerTest, ADoubleClickOpensOnce) {
    qt.w().lblEmail2 = "a@b.nl";
    QLabel* email2 = qt.label("lblEmail2");
    // Qt's double click consists of two presses and two releases, yet only one address may be
    // opened.
    QTest::mouseDClick(qt.window.windowHandle(), Qt::LeftButton, {}, inWindow(email2, email2->rect().center()));
    EXPECT_EQ(qt.shell.opened, std::vector<Text>{"Mailto:a@b.nl"});
}

TEST_F(PointerTest, PressOnTheLinkAndReleaseElsewhereOpensNothing) {
    qt.w().lblEmail2 = "a@b.nl";
    QLabel* email2 = qt.label("lblEmail2");
    QTest::mousePress(qt.window.windowHandle(), Qt::LeftButton, {}, inWindow(email2, email2->rect().center()));
    // Qt delivers the release to the widget that took the press, so the link does hear of it, at a
    // position outside itself. A release alone must therefore not open the address.
    QTest::mouseRelease(qt.window.windowHandle(), Qt::LeftButton, {}, inWindow(qt.label("lblNaam2"), {2, 2}));
    EXPECT_TRUE(qt.shell.opened.empty());
}

}  // namespace
}  // namespace korvex
