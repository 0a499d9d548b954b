// The main window: layout, initial state and what it shows of the record.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <filesystem>
#include <set>

#include "tests/support/fixture_pages.hpp"
#include "tests/ui/qt_window.hpp"

namespace korvex {
namespace {

using testing::QtWindow;

// ---- Layout -----------------------------------------------------------------

struct Placement {
    // Looked up as the control's object name and also used as the name of the test case, so it has
    // to be unique in the list and made of letters, digits and underscores.
    const char* name;
    const char* container;
    // Relative to the top left corner of the container, not of the window.
    QRect pixels;
    friend void PrintTo(const Placement& p, std::ostream* os) { *os << p.name; }
};

class Layout : public ::testing::TestWithParam<Placement> {};

TEST_P(Layout, ControlStandsAtItsPlaceAndSize) {
    QtWindow qt;
    const Placement& p = GetParam();
    QWidget* control = qt.find(p.name);
    ASSERT_NE(control, nullptr);
    // geometry() counts from the parent, so the rectangle only fixes a place together with the
    // right container. lblRoepnaam at (8, 16) in Frame1, itself at (8, 0), stands at (16, 16) in
    // the client area.
    EXPECT_EQ(control->parentWidget()->objectName().toStdString(), p.container);
    EXPECT_EQ(control->geometry(), p.pixels);
}

// Twips / 15, rounded.
INSTANTIATE_TEST_SUITE_P(Controls, Layout,
                         ::testing::Values(Placement{"Frame1", "clientArea", QRect(8, 0, 201, 113)},
                                           Placement{"lblRoepnaam", "Frame1", QRect(8, 16, 105, 17)},
                                           Placement{"lblEindeMachtiging2", "Frame1", QRect(112, 88, 81, 17)},
                                           Placement{"Frame2", "clientArea", QRect(216, 0, 217, 113)},
                                           Placement{"lblEmail", "Frame2", QRect(8, 40, 57, 17)},
                                           Placement{"lblVoornaam2", "Frame2", QRect(80, 16, 131, 27)},
                                           Placement{"lblEmail2", "Frame2",
                                                     QRect(80, 40, 3, 13)},  // empty: a few pixels
                                           Placement{"lblAX252", "Frame2", QRect(80, 88, 131, 13)},
                                           Placement{"Frame3", "clientArea", QRect(8, 112, 425, 137)},
                                           Placement{"lblwoonplaats", "Frame3", QRect(8, 64, 105, 17)},
                                           Placement{"lblRegio", "Frame3", QRect(216, 112, 41, 17)},
                                           Placement{"lblTelefoon2", "Frame3", QRect(112, 112, 3, 13)},
                                           Placement{"lblRegio2", "Frame3", QRect(288, 112, 73, 17)},
                                           Placement{"Frame4", "clientArea", QRect(8, 248, 201, 41)},
                                           Placement{"lblRoepnaamZoek", "Frame4", QRect(8, 18, 65, 17)},
                                           Placement{"txtZoekRoepnaam", "Frame4", QRect(112, 16, 57, 19)},
                                           Placement{"Frame5", "clientArea", QRect(216, 248, 217, 41)},
                                           Placement{"lblVoortgangIndicator", "Frame5", QRect(16, 20, 9, 9)},
                                           Placement{"lblVoortgang", "Frame5", QRect(32, 18, 177, 17)},
                                           Placement{"Text1", "clientArea", QRect(440, 8, 329, 281)},
                                           Placement{"Image1", "clientArea", QRect(168, 312, 25, 17)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Window, HasAFixedClientAreaBelowTheMenuBar) {
    QtWindow qt;
    // The window is shown first so that the menu bar has its final height, which depends on the
    // font and style and is therefore read from the bar instead of written down here.
    ASSERT_TRUE(qt.showActive());
    QWidget* client = qt.find("clientArea");
    EXPECT_EQ(client->size(), QSize(439, 295));
    EXPECT_EQ(client->y(), qt.window.menuBar()->height());
    // The menu bar comes on top of the 295 pixels of the client area: with a bar of 21 pixels the
    // window would be 316 high.
    EXPECT_EQ(qt.window.height(), qt.window.menuBar()->height() + 295);
    EXPECT_EQ(qt.window.width(), 439);
    // Equal minimum and maximum sizes are what keep the window from being resized.
    EXPECT_EQ(qt.window.minimumSize(), qt.window.maximumSize());
}

TEST(Window, CanBeMinimisedAndClosedButNotMaximised) {
    QtWindow qt;
    const Qt::WindowFlags flags = qt.window.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
}

TEST(Window, TextAndPictureBoxesLieOutsideTheClientArea) {
    QtWindow qt;
    // rect() starts at (0, 0) and both controls are children of the client area, so all the
    // rectangles share one origin. The area is 439 by 295: Text1 starts at x = 440, past the last
    // column 438, and Image1 at y = 312, below the last row 294.
    const QRect client = qt.find("clientArea")->rect();
    auto* text1 = qt.find<QPlainTextEdit>("Text1");
    EXPECT_FALSE(client.intersects(text1->geometry()));
    EXPECT_FALSE(client.intersects(qt.find("Image1")->geometry()));
    EXPECT_EQ(text1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(text1->toPlainText(), "Text1");
    // Without this, Tab could carry the focus to a box that cannot be seen.
    EXPECT_EQ(text1->focusPolicy(), Qt::NoFocus);
}

TEST(Window, ShowsItsIconAndHoldsTheHandPicture) {
    QtWindow qt;
    EXPECT_EQ(qt.window.windowTitle(), "Korvex versie 1.0.22 ");
    // Every size the icon is rendered in, from the one drawing.
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        EXPECT_TRUE(qt.window.windowIcon().availableSizes().contains(QSize(size, size))) << size;
    }
    // The picture keeps its own 32 by 32 pixels although the label that holds it is laid out at 25
    // by 17.
    EXPECT_EQ(qt.label("Image1")->pixmap().size(), QSize(32, 32));
    // Both pictures are 16-colour indexed images.
    const QImage icon(":/korvex/korvex.png");
    EXPECT_EQ(icon.size(), QSize(48, 48));
    EXPECT_EQ(icon.format(), QImage::Format_Indexed8);
    EXPECT_EQ(icon.colorCount(), 16);
    const QImage hand(":/korvex/hand.png");
    EXPECT_EQ(hand.size(), QSize(32, 32));
    EXPECT_EQ(hand.format(), QImage::Format_Indexed8);
    EXPECT_EQ(hand.colorCount(), 16);
    EXPECT_EQ(qt.window.handCursor().hotSpot(), QPoint(12, 1));
    // The hot spot lies on the black tip of the index finger.
    EXPECT_EQ(hand.pixel(12, 1), qRgb(0, 0, 0));
    // The pixel right above the hot spot is fully transparent, so the hot spot is at the very edge
    // of the finger and not somewhere inside it.
    EXPECT_EQ(qAlpha(hand.pixel(12, 0)), 0);
}

TEST(Window, StartsEmptyWithTheSearchBoxFocused) {
    QtWindow qt;
    ASSERT_TRUE(qt.showActive());
    for (const char* name : {"lblRoepnaam2", "lblMachtiging2", "lblBeginMachtiging2", "lblEindeMachtiging2",
                             "lblVoornaam2", "lblEmail2", "lblHomepage2", "lblAX252", "lblNaam2", "lblAdres2",
                             "lblWoonplaats2", "lblLand2", "lblTelefoon2", "lblRegio2", "lblVoortgang"}) {
        EXPECT_EQ(qt.label(name)->text(), "") << name;
    }
    for (const char* name : {"Frame1", "Frame2", "Frame3", "Frame4", "Frame5"}) {
        EXPECT_EQ(qt.find<FrameBox>(name)->caption(), "") << name;
    }
    // This says something only because the window is shown: in a hidden window isVisible() is
    // false for each child, whatever its own state.
    EXPECT_FALSE(qt.label("lblVoortgangIndicator")->isVisible());
    EXPECT_FALSE(qt.window.mnuKladblok->isEnabled());
    EXPECT_TRUE(qt.box()->isEnabled());
    EXPECT_EQ(qt.box()->text(), "");
    // The box itself enforces the limit, so a test that types more than six characters would find
    // the rest missing.
    EXPECT_EQ(qt.box()->maxLength(), 6);
    EXPECT_EQ(QApplication::focusWidget(), qt.box());
    EXPECT_FALSE(qt.window.handPointerShown());
    // The hand pointer is set as the window's own cursor when it is needed; at the start the
    // window must not carry one at all.
    EXPECT_FALSE(qt.window.testAttribute(Qt::WA_SetCursor));
}

// ---- Look -------------------------------------------------------------------

// Whether any pixel of the picture inside rect has exactly colour.
bool HasPixel(const QImage& image, const QRect& rect, QColor colour) {
    // bottom() and right() of a QRect are the last row and column inside it, hence the <=: a
    // rectangle of width 201 at x = 0 runs from column 0 to 200.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            // An exact match leaves out the blended pixels at the edges of smoothed text, so at
            // least one pixel has to be fully covered by the colour.
            if (image.pixelColor(x, y) == colour) return true;
        }
    }
    return false;
}

TEST(Look, PanelCaptionsShowInRed) {
    QtWindow qt;
    ASSERT_TRUE(qt.showActive());
    const QColor red(255, 0, 0);
    for (const char* name : {"Frame1", "Frame2", "Frame3"}) {
        auto* frame = qt.find<FrameBox>(name);
        EXPECT_EQ(frame->captionColor(), red) << name;
        // A strip over the full width and one text line high, where the caption is drawn; red
        // lower down in the frame would not count.
        const QRect captionStrip(0, 0, frame->width(), QFontMetrics(frame->font()).height());
        // Checked before a caption is set: if the frame drew red here by itself, the check after
        // it would prove nothing.
        EXPECT_FALSE(HasPixel(frame->grab().toImage(), captionStrip, red)) << name << " before a caption";
    }
    qt.w().Frame1 = "Fout in verbinding";
    qt.w().Frame2 = "Geen gegevens gevonden";
    qt.w().Frame3 = "Geen vermelding gevonden";
    for (const char* name : {"Frame1", "Frame2", "Frame3"}) {
        auto* frame = qt.find<FrameBox>(name);
        const QRect captionStrip(0, 0, frame->width(), QFontMetrics(frame->font()).height());
        // The picture is taken right after the record is written, without running the event loop,
        // so the caption must already be in place by then.
        EXPECT_TRUE(HasPixel(frame->grab().toImage(), captionStrip, red)) << name;
    }
}

TEST(Look, SearchAndProgressFramesHaveNoCaptionOfTheirOwn) {
    QtWindow qt;
    for (const char* name : {"Frame4", "Frame5"}) {
        auto* frame = qt.find<FrameBox>(name);
        // An invalid QColor means that no caption colour was set for these two frames.
        EXPECT_FALSE(frame->captionColor().isValid()) << name;
        EXPECT_EQ(frame->title(), "") << name;
    }
}

TEST(Look, LinksAreBlueUnderlinedAndSizeThemselvesToTheirText) {
    QtWindow qt;
    for (const char* name : {"lblEmail2", "lblHomepage2"}) {
        QLabel* link = qt.label(name);
        EXPECT_TRUE(link->font().underline()) << name;
        EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 255)) << name;
        EXPECT_FALSE(link->autoFillBackground()) << name;
    }
    QLabel* email = qt.label("lblEmail2");
    const QFontMetrics metrics(email->font());
    qt.w().lblEmail2 = "pa3xyz@example.nl";
    EXPECT_EQ(email->text(), "pa3xyz@example.nl");
    // The label must be at least as wide as its text, or the address would be cut off, and at most
    // 2 pixels wider, so that the area that takes a click stays close to the text.
    EXPECT_GE(email->width(), metrics.horizontalAdvance(email->text()));
    EXPECT_LE(email->width(), metrics.horizontalAdvance(email->text()) + 2);
    // Only the right edge moves with the text; the position is still the one from the layout.
    EXPECT_EQ(email->pos(), QPoint(80, 40));
    const int wide = email->width();
    qt.w().lblEmail2 = "a@b.nl";
    // A shorter text has to shrink the label again; one that only ever grew would pass the checks
    // above.
    EXPECT_LT(email->width(), wide);
    qt.w().lblEmail2 = "";
    // The same 3 by 13 pixels as in the layout cases for an empty link: after a value is cleared
    // the label is back at its starting size.
    EXPECT_EQ(email->size(), QSize(3, 13));

    QLabel* homepage = qt.label("lblHomepage2");
    qt.w().lblHomepage2 = "www.example.nl/~pa3xyz/index.html";
    EXPECT_GE(homepage->width(), QFontMetrics(homepage->font()).horizontalAdvance(homepage->text()));
    EXPECT_EQ(homepage->height(), QFontMetrics(homepage->font()).height());
}

TEST(Look, AValueTooWideForItsLabelIsNarrowedToShowWhole) {
    QtWindow qt;
    QLabel* ax25 = qt.label("lblAX252");
    qt.w().lblAX252 = "PA3XYZ@PI8AMS.#NH.NLD.EU";
    // Measured with the label's current font, which has changed by now: the value fits because the
    // letters are narrowed, while the label stays at 131 by 13.
    EXPECT_LE(QFontMetrics(ax25->font()).horizontalAdvance(ax25->text()), ax25->width());
    // The point size is kept, so the narrowing is sideways only and the line is as high as its
    // neighbours.
    EXPECT_DOUBLE_EQ(ax25->font().pointSizeF(), 8.25);
    EXPECT_EQ(ax25->size(), QSize(131, 13));
    qt.w().lblAX252 = "PA3XYZ@PI8AMS";
    // Compares the whole font: a short value after a long one must not stay narrowed.
    EXPECT_EQ(ax25->font(), qt.window.font());
}

TEST(Look, ALinkGrowsUpToTheEdgeOfItsFrameAndIsNarrowedBeyond) {
    QtWindow qt;
    QLabel* homepage = qt.label("lblHomepage2");
    QWidget* frame2 = qt.find("Frame2");
    qt.w().lblHomepage2 = "www.qsl-kaarten.example.nl";
    // right() is the last column inside the label. Frame2 is 217 wide, columns 0 to 216, so the
    // link may reach column 215 and leaves the last one to the frame.
    EXPECT_LE(homepage->geometry().right(), frame2->width() - 2);
    EXPECT_LE(QFontMetrics(homepage->font()).horizontalAdvance(homepage->text()), homepage->width());
    // Narrowing gives the label another font, and the underline that marks a link has to survive
    // that.
    EXPECT_TRUE(homepage->font().underline());
}

struct ColourCase {
    ForeColor color;
    std::optional<QColor> shown;  // nothing: the window's default text colour
    friend void PrintTo(const ColourCase& c, std::ostream* os) { *os << static_cast<int>(c.color); }
};

class PhoneColour : public ::testing::TestWithParam<ColourCase> {};

TEST_P(PhoneColour, FollowsTheRecord) {
    QtWindow qt;
    // Start from another colour, so that every case is a change.
    qt.w().lblTelefoon2ForeColor = GetParam().color == ForeColor::Red ? ForeColor::Black : ForeColor::Red;
    qt.w().lblTelefoon2ForeColor = GetParam().color;
    qt.w().lblTelefoon2 = "0123456789";
    // Default has no colour of its own, so it is compared with the window's palette, which can
    // differ with the style or theme the tests run under.
    const QColor expected = GetParam().shown.value_or(qt.window.palette().color(QPalette::WindowText));
    EXPECT_EQ(qt.label("lblTelefoon2")->palette().color(QPalette::WindowText), expected);
    // The width is checked for each colour as well, since a number that came out cut off would be
    // of no use in any of them.
    EXPECT_GE(qt.label("lblTelefoon2")->width(),
              QFontMetrics(qt.label("lblTelefoon2")->font()).horizontalAdvance("0123456789"));
}

INSTANTIATE_TEST_SUITE_P(Colours, PhoneColour,
                         ::testing::Values(ColourCase{ForeColor::Default, std::nullopt},
                                           ColourCase{ForeColor::Red, QColor(255, 0, 0)},
                                           ColourCase{ForeColor::Black, QColor(0, 0, 0)}));

TEST(Look, BusySquareIsDarkTealAndFollowsTheRecord) {
    QtWindow qt;
    ASSERT_TRUE(qt.showActive());
    QLabel* square = qt.label("lblVoortgangIndicator");
    EXPECT_TRUE(square->autoFillBackground());
    // The fill comes from the Window role of the palette, which Qt only paints when
    // autoFillBackground is on; the two checks belong together.
    EXPECT_EQ(square->palette().color(QPalette::Window), QColor(0, 64, 64));
    qt.w().lblVoortgangIndicatorVisible = true;
    EXPECT_TRUE(square->isVisible());
    // The palette only says what should be painted; this reads what was. (4, 4) is the middle of
    // the 9 by 9 square.
    EXPECT_EQ(square->grab().toImage().pixelColor(4, 4), QColor(0, 64, 64));
    qt.w().lblVoortgangIndicatorVisible = false;
    EXPECT_FALSE(square->isVisible());
}

TEST(Look, FontIsMsSansSerifOrTheDefaultSansSerifAt825Points) {
    QtWindow qt;
    const QFont font = qt.window.font();
    // Read as a fraction, since pointSize() holds whole points only. At 96 dots per inch 8.25
    // points are 8.25 * 96 / 72 = 11 pixels.
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 8.25);
    EXPECT_FALSE(font.bold());
    EXPECT_FALSE(font.italic());
    // Which branch runs depends on the fonts of the machine. QFontInfo tells the font really used,
    // while QFont only holds the request, so without the family the hint is all that can be
    // checked.
    if (QFontDatabase::families().contains("MS Sans Serif")) {
        EXPECT_EQ(QFontInfo(font).family(), "MS Sans Serif");
    } else {
        EXPECT_EQ(font.styleHint(), QFont::SansSerif);
    }
    EXPECT_EQ(qt.label("lblNaam")->font().pointSizeF(), 8.25);
}

TEST(Look, EveryFixedCaptionFitsItsLabel) {
    QtWindow qt;
    int checked = 0;
    for (QLabel* label : qt.window.findChildren<QLabel*>()) {
        // Values are still empty at this point and the picture has no caption, so what is left are
        // the fixed captions.
        if (label->text().isEmpty() || label->objectName() == "Image1") continue;
        const QFontMetrics metrics(label->font());
        EXPECT_LE(metrics.horizontalAdvance(label->text()), label->width()) << label->objectName().toStdString();
        // The height matters as much as the width: a line higher than its label would lose the
        // tops or tails of its letters.
        EXPECT_LE(metrics.height(), label->height()) << label->objectName().toStdString();
        ++checked;
    }
    // Keeps the test from passing on nothing, as it would if the search found no labels or all of
    // them were empty.
    EXPECT_GE(checked, 15);  // all the captions that name a field
}

// The fixed texts the search writes must fit where they are shown.
struct ShownText {
    // May name a frame or a label; the test finds out which and measures each in its own way.
    const char* control;
    Text text;
    friend void PrintTo(const ShownText& s, std::ostream* os) { *os << s.control << " \"" << s.text << '"'; }
};

class StatusText : public ::testing::TestWithParam<ShownText> {};

TEST_P(StatusText, FitsItsControl) {
    QtWindow qt;
    const ShownText& s = GetParam();
    QWidget* control = qt.find(s.control);
    const QString text = FromEngine(s.text);
    if (auto* frame = qobject_cast<FrameBox*>(control)) {
        // The caption has to be set before measuring, because the frame picks its caption font to
        // suit the text.
        frame->setCaption(text);
        EXPECT_LE(QFontMetrics(frame->captionFont()).horizontalAdvance(text), frame->captionRoom());
        const int stretch = frame->captionFont().stretch();
        // AnyStretch is 0 and means that the font was not narrowed, so it needs its own test
        // beside the lower limit. Narrowing is accepted down to 75 percent; below that the text
        // would fit but be hard to read.
        EXPECT_TRUE(stretch == QFont::AnyStretch || stretch >= 75) << stretch;
    } else {
        auto* label = qobject_cast<QLabel*>(control);
        ASSERT_NE(label, nullptr);
        // The text is only measured here, not put into the label, so it must fit in the normal
        // font, without any narrowing.
        EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(text), label->width());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Search, StatusText,
    ::testing::Values(ShownText{"Frame1", "Fout in verbinding"},
                      ShownText{"Frame1", "Roepnaam komt niet voor bij EZ/AT."},
                      ShownText{"Frame2", "Geen reactie van server"}, ShownText{"Frame2", "Geen gegevens gevonden"},
                      ShownText{"Frame3", "Geen vermelding gevonden"}, ShownText{"Frame3", "Fout in verbinding"},
                      ShownText{"lblVoortgang", "Zoeken bij EZ/AT"}, ShownText{"lblVoortgang", "Zoeken bij SATALIAS"},
                      ShownText{"lblVoortgang", "Zoeken bij de Telefoongids"},
                      ShownText{"lblVoortgang", "Zoeken gereed"},
                      ShownText{"lblNaam2", "Zoekactie verder gestaakt, betreft Silent Key"},
                      ShownText{"lblAdres2", "Als deze gegevens niet juist zijn,"},
                      ShownText{"lblWoonplaats2", "neem dan kontakt op met KADOLT"}));

// ---- Menu bar ---------------------------------------------------------------

// What a screen reader is told of an entry: its name and its access key.
struct Told {
    QString name;
    QString accelerator;
    // Lets whole lists be compared, so one check covers the captions, the keys, the order and the
    // number of entries.
    friend bool operator==(const Told&, const Told&) = default;
    friend void PrintTo(const Told& t, std::ostream* os) {
        *os << t.name.toStdString() << " (" << t.accelerator.toStdString() << ")";
    }
};

std::vector<Told> ToldOf(QWidget* menu) {
    std::vector<Told> told;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(menu);
    // The children come in the order of the entries, which is what lets the tests check left to
    // right, or top to bottom in a menu.
    for (int i = 0; i < accessible->childCount(); ++i) {
        told.push_back(
            {accessible->child(i)->text(QAccessible::Name), accessible->child(i)->text(QAccessible::Accelerator)});
    }
    return told;
}

// The captions are those of the layout, shown and read out without the
// '&' that marks each access key; the keys differ within each menu.
TEST(Menu, EntriesStandLeftToRightWithTheirCaptionsAndAccessKeys) {
    QtWindow qt;
    // An entry with a shortcut reports that in place of its access key, hence Ctrl+Q for Sluiten
    // and Alt with a letter for the others. The access key of Sluiten is therefore checked by
    // itself further down.
    EXPECT_EQ(ToldOf(qt.window.menuBar()),
              (std::vector<Told>{{"Sluiten", "Ctrl+Q"}, {"Kladblok", "Alt+K"}, {"Web", "Alt+W"}, {"Help", "Alt+H"}}));
    EXPECT_EQ(
        ToldOf(qt.window.mnuWeb),
        (std::vector<Told>{
            {"EZ/AT", "Alt+E"}, {"KADOLT", "Alt+K"}, {"MERVIK", "Alt+M"}, {"VERON", "Alt+V"}, {"VRZA", "Alt+R"}}));
    EXPECT_EQ(ToldOf(qt.window.mnuHelp),
              (std::vector<Told>{{"Nieuws", "Alt+N"}, {"Over", "Alt+O"}, {"Update", "Alt+U"}}));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(qt.window.mnuWeb)->text(QAccessible::Name), "Web");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(qt.window.mnuHelp)->text(QAccessible::Name), "Help");

    // Sluiten has its access key beside Ctrl+Q.
    EXPECT_EQ(QKeySequence::mnemonic(qt.window.mnuSluiten->text()), QKeySequence(Qt::ALT | Qt::Key_S));
    for (QWidget* menu : std::initializer_list<QWidget*>{qt.window.menuBar(), qt.window.mnuWeb, qt.window.mnuHelp}) {
        // A new set for each menu: keys may repeat between menus, as Alt+K does for Kladblok in
        // the bar and KADOLT under Web, but not within one.
        std::set<QString> keys;
        for (QAction* action : menu->actions()) {
            const QKeySequence key = QKeySequence::mnemonic(action->text());
            EXPECT_FALSE(key.isEmpty()) << action->iconText().toStdString();
            // insert() gives false when the key is already there, so the second entry with the
            // same key fails and is named in the message.
            EXPECT_TRUE(keys.insert(key.toString()).second) << key.toString().toStdString();
        }
    }

    const std::pair<QAction*, const char*> named[] = {
        {qt.window.mnuSluiten, "mnuSluiten"},   {qt.window.mnuKladblok, "mnuKladblok"},
        {qt.window.mnuEZAT, "mnuEZAT"},         {qt.window.mnuKADOLTHome, "mnuKADOLTHome"},
        {qt.window.mnuMERVIK, "mnuMERVIK"},     {qt.window.mnuVeron, "mnuVeron"},
        {qt.window.mnuVRZA, "mnuVRZA"},         {qt.window.mnuHelpNieuws, "mnuHelpNieuws"},
        {qt.window.mnuHelpOver, "mnuHelpOver"}, {qt.window.mnuHelpUpdate, "mnuHelpUpdate"},
    };
    for (const auto& [action, name] : named) {
        ASSERT_NE(action, nullptr) << name;
        EXPECT_EQ(action->objectName(), name);
        // Only Sluiten has a shortcut. The others must have an empty list, not just a different
        // key, so that no stray combination runs a command.
        const QList<QKeySequence> shortcuts = action == qt.window.mnuSluiten
                                                  ? QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Q)}
                                                  : QList<QKeySequence>{};
        EXPECT_EQ(action->shortcuts(), shortcuts) << name;
        // Kladblok is the one entry that starts disabled.
        EXPECT_EQ(action->isEnabled(), action != qt.window.mnuKladblok) << name;
    }
}

// A menu added to the window (following WSJT-X adds one) stands behind the
// others, and Help stays the last menu of the bar, its access key its own.
TEST(Menu, HelpStaysTheLastMenuOfTheBar) {
    QtWindow qt;
    QMenu* added = qt.window.addMenu(QStringLiteral("&Volgen"), "followMenu");
    QMenu* another = qt.window.addMenu(QStringLiteral("&Extra"), "mnuExtra");
    // Each new menu goes in just before Help, so the two stand in the order they were added:
    // Volgen, then Extra.
    EXPECT_EQ(ToldOf(qt.window.menuBar()), (std::vector<Told>{{"Sluiten", "Ctrl+Q"},
                                                              {"Kladblok", "Alt+K"},
                                                              {"Web", "Alt+W"},
                                                              {"Volgen", "Alt+V"},
                                                              {"Extra", "Alt+E"},
                                                              {"Help", "Alt+H"}}));
    EXPECT_EQ(added->objectName(), "followMenu");
    // As children of the menu bar the added menus are deleted along with it; the caller gets a
    // pointer but has nothing to free.
    EXPECT_EQ(another->parentWidget(), qt.window.menuBar());
    EXPECT_EQ(qt.window.menuBar()->actions().back(), qt.window.mnuHelp->menuAction());
}

// Keys as a user presses them: to the window, through the window system.
void Press(QtWindow& qt, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The key goes to the native window, not to a chosen widget, so Qt itself decides between
    // shortcut, open menu and focused box. windowHandle() is null until the native window exists,
    // which is why the tests call showActive() first.
    QTest::keyClick(qt.window.windowHandle(), key, modifiers);
}

TEST(Menu, AltAndALetterOpensItsMenuAndTypesNothing) {
    QtWindow qt(testing::TestSites());
    ASSERT_TRUE(qt.showActive());
    Press(qt, Qt::Key_W, Qt::AltModifier);
    EXPECT_TRUE(testing::RunUntil([&] { return QApplication::activePopupWidget() == qt.window.mnuWeb; }));
    // No Alt here: while a menu is open the bare letter picks the entry. The K is KADOLT's and
    // must not reach Kladblok in the bar.
    Press(qt, Qt::Key_K);  // KADOLT
    EXPECT_TRUE(testing::RunUntil([&] { return !qt.shell.opened.empty(); }));
    EXPECT_EQ(qt.shell.opened, std::vector<Text>{"http://hamdb.test:8080/"});
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    Press(qt, Qt::Key_H, Qt::AltModifier);
    EXPECT_TRUE(testing::RunUntil([&] { return QApplication::activePopupWidget() == qt.window.mnuHelp; }));
    // Set before the key is pressed, because the command asks its question while the key is still
    // being handled.
    qt.dialogs.setNextAnswer(Answer::OK);
    Press(qt, Qt::Key_O);  // Over
    EXPECT_TRUE(testing::RunUntil([&] { return !qt.dialogs.preAnswered().empty(); }));
    EXPECT_EQ(qt.dialogs.preAnswered().at(0).title, "Korvex Over");

    // Kladblok is disabled until a search has ended: its key does nothing.
    Press(qt, Qt::Key_K, Qt::AltModifier);
    EXPECT_TRUE(qt.editor.opened.empty());

    // Nothing of it reached the search box or the record.
    EXPECT_EQ(qt.box()->text(), "");
    // Both sides are checked, since a letter could have reached the record without showing in the
    // box, or the other way round.
    EXPECT_EQ(qt.w().txtZoekRoepnaam.get(), "");
    EXPECT_EQ(QApplication::focusWidget(), qt.box());
}

// Escape closes the menu and gives the keys back to the search box, also
// when a command is chosen after it.
TEST(Menu, AMenuClosedWithEscapeLeavesTheKeysToTheSearchBox) {
    QtWindow qt;
    ASSERT_TRUE(qt.showActive());
    Press(qt, Qt::Key_H, Qt::AltModifier);
    ASSERT_TRUE(testing::RunUntil([&] { return QApplication::activePopupWidget() == qt.window.mnuHelp; }));
    Press(qt, Qt::Key_Escape);
    // The focus may come back a moment after the menu closes, so it is waited for before the next
    // letter is typed.
    EXPECT_TRUE(testing::RunUntil([&] { return QApplication::focusWidget() == qt.box(); }));
    Press(qt, Qt::Key_P);
    EXPECT_EQ(qt.box()->text(), "P");

    Press(qt, Qt::Key_W, Qt::AltModifier);
    ASSERT_TRUE(testing::RunUntil([&] { return QApplication::activePopupWidget() == qt.window.mnuWeb; }));
    // Here the next Alt key follows at once, without waiting for the focus to return, so one menu
    // opens straight after the other was closed.
    Press(qt, Qt::Key_Escape);
    Press(qt, Qt::Key_H, Qt::AltModifier);
    ASSERT_TRUE(testing::RunUntil([&] { return QApplication::activePopupWidget() == qt.window.mnuHelp; }));
    qt.dialogs.setNextAnswer(Answer::OK);
    Press(qt, Qt::Key_O);
    EXPECT_TRUE(testing::RunUntil([&] { return QApplication::focusWidget() == qt.box(); }));
    Press(qt, Qt::Key_A);
    // The P is from the first round and the A was typed just now. None of W, H or O, which went to
    // the menus, may stand between them.
    EXPECT_EQ(qt.box()->text(), "PA");
}

TEST(Menu, TypingLettersOfTheAccessKeysStillFillsTheSearchBox) {
    QtWindow qt;
    ASSERT_TRUE(qt.showActive());
    // W, H, S and K are the access keys of the whole bar. Four letters stay below the limit of
    // six, so none is dropped for want of room.
    for (const Qt::Key key : {Qt::Key_W, Qt::Key_H, Qt::Key_S, Qt::Key_K}) Press(qt, key);
    EXPECT_EQ(qt.box()->text(), "WHSK");
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // S without Alt is a plain letter; taken as the access key of Sluiten it would have closed the
    // window.
    EXPECT_TRUE(qt.window.isVisible());
}

struct CloseKey {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    friend void PrintTo(const CloseKey& c, std::ostream* os) { *os << c.name; }
};

class CloseByKey : public ::testing::TestWithParam<CloseKey> {};

// From the search box, as the focus stands after a search.
TEST_P(CloseByKey, ClosesTheWindowAsSluitenDoes) {
    QtWindow qt;
    ASSERT_TRUE(qt.showActive());
    // Puts a letter in the box first, so that the focus is really there and the closing key has a
    // text it could wrongly add to.
    Press(qt, Qt::Key_P);
    Press(qt, GetParam().key, GetParam().modifiers);
    EXPECT_TRUE(testing::RunUntil([&] { return !qt.window.isVisible(); }));
    // Closing has to leave the settings file behind as well, so a window that merely vanished
    // would not be enough.
    EXPECT_TRUE(std::filesystem::exists(qt.dir / "korvex.ini"));
    // Still only the P: the Q or S that closed the window was not typed into the box. The record
    // can be read after the window is closed.
    EXPECT_EQ(qt.w().txtZoekRoepnaam.get(), "P");
}

INSTANTIATE_TEST_SUITE_P(Keys, CloseByKey,
                         ::testing::Values(CloseKey{"CtrlQ", Qt::Key_Q, Qt::ControlModifier},
                                           CloseKey{"AltS", Qt::Key_S, Qt::AltModifier}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Menu, KladblokFollowsTheRecord) {
    QtWindow qt;
    // The window need not be shown for this: isEnabled() of an action, unlike isVisible() of a
    // widget, does not depend on it.
    qt.w().mnuKladblokEnabled = true;
    EXPECT_TRUE(qt.window.mnuKladblok->isEnabled());
    qt.w().mnuKladblokEnabled = false;
    EXPECT_FALSE(qt.window.mnuKladblok->isEnabled());
}

TEST(Menu, SluitenClosesTheWindow) {
    QtWindow qt;
    ASSERT_TRUE(qt.showActive());
    // trigger() runs the command before it returns, so the result can be checked at once, where
    // the key tests have to run the loop first.
    qt.window.mnuSluiten->trigger();
    EXPECT_FALSE(qt.window.isVisible());
}

// ---- Binding ----------------------------------------------------------------

struct Bound {
    const char* name;
    // A pointer to a member, so that one test body can write any text of the record;
    // qt.w().*b.field picks the field in the window's own record.
    Field<Text> Weergave::*field;
    friend void PrintTo(const Bound& b, std::ostream* os) { *os << b.name; }
};

class Binding : public ::testing::TestWithParam<Bound> {};

// The record's texts are Windows-1252; the window shows them in Unicode, the
// moment they are written, and as plain text.
TEST_P(Binding, ControlShowsTheFieldTheMomentItChanges) {
    QtWindow qt;
    const Bound& b = GetParam();
    QWidget* control = qt.find(b.name);
    // The three kinds of control keep their text in different places. Whatever is neither a frame
    // nor a text box is taken for a label, so another kind of control needs a branch of its own
    // here, or the last cast gives null.
    auto shown = [&] {
        if (auto* frame = qobject_cast<FrameBox*>(control)) return frame->caption();
        if (auto* text = qobject_cast<QPlainTextEdit*>(control)) return text->toPlainText();
        return qobject_cast<QLabel*>(control)->text();
    };
    // One byte per character in Windows-1252: C9 and E9 are É and é, 80 is the euro sign. In the
    // expected UTF-8 they take two, two and three bytes. The tag and the &amp; must come through
    // letter for letter.
    qt.w().*b.field = "\xC9\xE9n <b>&amp; \x80";
    EXPECT_EQ(shown(), QString::fromUtf8("\xC3\x89\xC3\xA9n <b>&amp; \xE2\x82\xAC"));
    qt.w().*b.field = "";
    EXPECT_EQ(shown(), "");
    if (auto* label = qobject_cast<QLabel*>(control)) {
        // text() returns what was set whether or not it is drawn as markup, so the comparison
        // above cannot show this; the format has to be checked itself.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, Binding,
    ::testing::Values(Bound{"lblRoepnaam2", &Weergave::lblRoepnaam2},
                      Bound{"lblMachtiging2", &Weergave::lblMachtiging2},
                      Bound{"lblBeginMachtiging2", &Weergave::lblBeginMachtiging2},
                      Bound{"lblEindeMachtiging2", &Weergave::lblEindeMachtiging2},
                      Bound{"lblVoornaam2", &Weergave::lblVoornaam2}, Bound{"lblEmail2", &Weergave::lblEmail2},
                      Bound{"lblHomepage2", &Weergave::lblHomepage2}, Bound{"lblAX252", &Weergave::lblAX252},
                      Bound{"lblNaam2", &Weergave::lblNaam2}, Bound{"lblAdres2", &Weergave::lblAdres2},
                      Bound{"lblWoonplaats2", &Weergave::lblWoonplaats2}, Bound{"lblLand2", &Weergave::lblLand2},
                      Bound{"lblTelefoon2", &Weergave::lblTelefoon2}, Bound{"lblRegio2", &Weergave::lblRegio2},
                      Bound{"Frame1", &Weergave::Frame1}, Bound{"Frame2", &Weergave::Frame2},
                      Bound{"Frame3", &Weergave::Frame3}, Bound{"lblVoortgang", &Weergave::lblVoortgang},
                      Bound{"Text1", &Weergave::Text1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Binding, SearchBoxEnabledStateAndFocusFollowTheRecord) {
    QtWindow qt;
    ASSERT_TRUE(qt.showActive());
    qt.w().txtZoekRoepnaamEnabled = false;
    EXPECT_FALSE(qt.box()->isEnabled());
    qt.w().txtZoekRoepnaamEnabled = true;
    EXPECT_TRUE(qt.box()->isEnabled());
    // Takes the focus away first, so that the call below has something to bring about.
    qt.box()->clearFocus();
    EXPECT_NE(QApplication::focusWidget(), qt.box());
    qt.w().txtZoekRoepnaamSetFocus();
    // Checked without running the loop: the call on the record moves the focus before it returns.
    EXPECT_EQ(QApplication::focusWidget(), qt.box());
}

TEST(Binding, AWindowThatIsGoneIsNotWrittenTo) {
    // The parts are built one by one here, because the form has to outlive the window. What the
    // form and the window are given is declared before them and so is destroyed after them.
    QtEventLoop loop;
    testing::FakeTransfer inet1, inet;
    QtDialogs dialogs;
    testing::RecordingShell shell;
    Form form(Ports{inet1, inet, loop, dialogs, shell}, Sites{});
    testing::TempDirectory dir;
    testing::RecordingEditor editor;
    { frmKorvex window(form, editor, testing::PlacesIn(dir.path())); }
    // If the window had left its bindings behind, each of these writes would reach into a
    // destroyed object. A text, the search box and a visibility flag are written, to cover
    // different kinds of field.
    form.weergave.lblNaam2 = "after";
    form.weergave.txtZoekRoepnaam = "PA0";
    form.weergave.lblVoortgangIndicatorVisible = true;
    // There is nothing left to compare; getting this far without a crash is the result.
    SUCCEED();
}

}  // namespace
}  // namespace korvex
