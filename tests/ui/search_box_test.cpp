// The search box: keys through the engine's key press, edits into the
// record, and the record's text back into the box.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QKeyEvent>

#include "tests/ui/qt_window.hpp"

namespace korvex {
namespace {

using testing::QtWindow;

// The fixture drives a real frmKorvex with key events and reads both ends of the link: the
// QLineEdit on screen and txtZoekRoepnaam in the record, reached through qt.w(). The transfers are
// fakes, so a started search shows as an address in inet1.opened and nothing goes over a network.
// Tests that need a result on screen write it straight into the record instead of searching for
// one. gtest builds the fixture anew for each test, so no text, focus or opened address carries
// over.
class SearchBoxTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test types into a window that
    // never became active.
    void SetUp() override { ASSERT_TRUE(qt.showActive()); }

    // Sends one press and release per character, so the engine's key press runs for each of them:
    // "pa3xyz" is six separate keys.
    void type(const QString& keys) { QTest::keyClicks(qt.box(), keys); }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(qt.box(), k, modifiers); }
    bool searchStarted() const { return !qt.inet1.opened.empty(); }

    QtWindow qt;
};

TEST_F(SearchBoxTest, TypedLettersAreUpperCased) {
    type("pa0");
    EXPECT_EQ(qt.box()->text(), "PA0");
    EXPECT_EQ(qt.w().txtZoekRoepnaam, "PA0");
    // The upper-cased text must not throw the cursor back, or the next letter would land in the
    // wrong place; after three letters it stands at 3.
    EXPECT_EQ(qt.box()->cursorPosition(), 3);
    EXPECT_FALSE(searchStarted());
}

TEST_F(SearchBoxTest, AnAccentedLetterIsUpperCasedToo) {
    type("p");
    QTest::sendKeyEvent(QTest::Click, qt.box(), Qt::Key_Eacute, QString::fromUtf8("\xC3\xA9"), Qt::NoModifier);
    EXPECT_EQ(qt.box()->text(), QString::fromUtf8("P\xC3\x89"));
    // The record holds one Windows-1252 byte per character, C9 here, while the box's text is built
    // from the two UTF-8 bytes C3 89 for the same letter.
    EXPECT_EQ(qt.w().txtZoekRoepnaam, "P\xC9");
}

TEST_F(SearchBoxTest, TheFirstKeyInTheEmptyBoxClearsTheResult) {
    qt.w().lblNaam2 = "Jansen";
    qt.w().Frame1 = "Fout in verbinding";
    qt.w().lblRoepnaam2 = "PA0OLD";
    type("p");
    EXPECT_EQ(qt.label("lblNaam2")->text(), "");
    EXPECT_EQ(qt.find<FrameBox>("Frame1")->caption(), "");
    EXPECT_EQ(qt.label("lblRoepnaam2")->text(), "");  // HuidigeRoepnaam, copied by the change
}

// What counts is whether the box is empty when the key arrives, not after it. The first Backspace
// still finds "P" and leaves the name; the second finds nothing to delete, yet clears the result.
TEST_F(SearchBoxTest, BackspaceOnTheLastCharacterDoesNotClearButTheNextKeyDoes) {
    type("p");
    qt.w().lblNaam2 = "Jansen";
    key(Qt::Key_Backspace);
    EXPECT_EQ(qt.box()->text(), "");
    EXPECT_EQ(qt.label("lblNaam2")->text(), "Jansen");
    key(Qt::Key_Backspace);
    EXPECT_EQ(qt.label("lblNaam2")->text(), "");
}

TEST_F(SearchBoxTest, EnterInTheEmptyBoxClearsAndRefuses) {
    qt.w().lblNaam2 = "Jansen";
    // The answer is set before the key because the message comes up while the key is being
    // handled, when the test has no chance to reply.
    qt.dialogs.setNextAnswer(Answer::OK);
    key(Qt::Key_Return);
    // Must stay an ASSERT: the lines below index the first message, which is undefined when there
    // is none.
    ASSERT_EQ(qt.dialogs.preAnswered().size(), 1u);
    EXPECT_EQ(qt.dialogs.preAnswered()[0].prompt, "Een roepnaam begint met een P.");
    EXPECT_EQ(qt.dialogs.preAnswered()[0].title, "Korvex");
    EXPECT_EQ(qt.dialogs.preAnswered()[0].buttons, Buttons::OK);
    EXPECT_EQ(qt.label("lblNaam2")->text(), "");
    EXPECT_EQ(qt.box()->text(), "");
    EXPECT_FALSE(searchStarted());
}

// Four characters are too few to start a search by themselves, so here it is Enter that starts it,
// and the address carries the upper-cased call sign.
TEST_F(SearchBoxTest, EnterWithAShortCallSignStartsTheSearch) {
    type("pa3x");
    key(Qt::Key_Enter);  // the keypad's Enter as well
    ASSERT_TRUE(searchStarted());
    EXPECT_NE(qt.inet1.opened.front().find("roepnaam=PA3X"), Text::npos);
}

TEST_F(SearchBoxTest, TheSixthCharacterStartsTheSearch) {
    type("pa3xy");
    EXPECT_FALSE(searchStarted());
    std::vector<bool> boxEnabledWhenFetched;
    // The fake calls this for a page in the middle of the search, which lets the test see the box
    // as it was at that moment. The empty page holds no record, and the search goes on to the
    // association.
    qt.inet1.page = [&](const Text&) {
        boxEnabledWhenFetched.push_back(qt.box()->isEnabled());
        return Text();
    };
    type("z");
    ASSERT_TRUE(searchStarted());
    EXPECT_NE(qt.inet1.opened.front().find("roepnaam=PA3XYZ"), Text::npos);
    EXPECT_EQ(boxEnabledWhenFetched.front(), false);
    // The box is emptied during the search, so the call sign has to live on in HuidigeRoepnaam and
    // its label.
    EXPECT_EQ(qt.form.HuidigeRoepnaam, "PA3XYZ");
    EXPECT_EQ(qt.label("lblRoepnaam2")->text(), "PA3XYZ");
    // The search now waits for the association: the box stays disabled and
    // empty, the export command disabled.
    ASSERT_EQ(qt.inet1.executed.size(), 1u);
    EXPECT_EQ(qt.box()->text(), "");
    EXPECT_FALSE(qt.box()->isEnabled());
    EXPECT_FALSE(qt.window.mnuKladblok->isEnabled());
    EXPECT_EQ(qt.label("lblVoortgang")->text(), "Zoeken bij VERON");
}

struct PasteCase {
    const char* name;
    QString clipboard;
    bool searches;
    // Empty means that no message may appear. That alone does not imply a search: "PA3" gives
    // neither.
    Text message;  // when refused
    friend void PrintTo(const PasteCase& c, std::ostream* os) { *os << c.name; }
};

// SearchBoxTest already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class Paste : public SearchBoxTest, public ::testing::WithParamInterface<PasteCase> {};

// Ctrl+V passes the key press (code 22) and then pastes as the box does;
// pasted text is not upper-cased, and six pasted characters start a search.
TEST_P(Paste, ByKey) {
    QGuiApplication::clipboard()->setText(GetParam().clipboard);
    qt.w().lblNaam2 = "Jansen";
    // Set in every case, also where no message is expected; the branch at the end checks whether
    // it was used.
    qt.dialogs.setNextAnswer(Answer::OK);
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(qt.label("lblNaam2")->text(), "");  // a key in the empty box
    EXPECT_EQ(searchStarted(), GetParam().searches);
    if (GetParam().message.empty()) {
        EXPECT_TRUE(qt.dialogs.preAnswered().empty());
    } else {
        ASSERT_EQ(qt.dialogs.preAnswered().size(), 1u);
        EXPECT_EQ(qt.dialogs.preAnswered()[0].prompt, GetParam().message);
    }
}

// "pa3xyz" is long enough to be checked but keeps its small p, and so is refused. "PA3XYZABC" has
// nine characters and must still search without a message. "PA3" stays below six and waits.
INSTANTIATE_TEST_SUITE_P(Clipboard, Paste,
                         ::testing::Values(PasteCase{"SixCharacters", "PA3XYZ", true, ""},
                                           PasteCase{"LowerCaseIsRefused", "pa3xyz", false,
                                                     "Een roepnaam begint met een P."},
                                           PasteCase{"LongerTextIsCut", "PA3XYZABC", true, ""},
                                           PasteCase{"ShortTextWaits", "PA3", false, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// Clearing hangs on the key press, not on the change of text. Ctrl+V in the empty box clears the
// name in Paste.ByKey, while the same kind of edit without a key leaves it. Five characters keep a
// search from starting.
TEST_F(SearchBoxTest, PasteWithTheMouseReachesTheRecordWithoutClearing) {
    qt.w().lblNaam2 = "Jansen";
    qt.box()->insert("PE1AB");  // an edit that passes no key, as a mouse paste
    EXPECT_EQ(qt.w().txtZoekRoepnaam, "PE1AB");
    EXPECT_EQ(qt.label("lblNaam2")->text(), "Jansen");
}

// The other direction: a write to the record replaces the box's text. The cursor stood at 1 after
// "P" and must move to 5, the length of "PA0AB"; an empty text must come through as well.
TEST_F(SearchBoxTest, TheEngineWritingTheBoxShowsWithTheCursorAtTheEnd) {
    type("p");
    qt.w().txtZoekRoepnaam = "PA0AB";
    EXPECT_EQ(qt.box()->text(), "PA0AB");
    EXPECT_EQ(qt.box()->cursorPosition(), 5);
    qt.w().txtZoekRoepnaam = "";
    EXPECT_EQ(qt.box()->text(), "");
}

TEST_F(SearchBoxTest, ACharacterWithoutAWindows1252CodeShowsAsTheRecordHoldsIt) {
    type("pa");
    // Built by hand to carry a Cyrillic letter as its text. KeyCodes expects no character code for
    // this same key, so the question mark comes from the edit's way into the record, and the box
    // is then made to agree with it.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("\xD0\xB6"));
    QApplication::sendEvent(qt.box(), &press);
    EXPECT_EQ(qt.w().txtZoekRoepnaam, "PA?");
    EXPECT_EQ(qt.box()->text(), "PA?");
}

// From "PA0" with the cursor at 3, two Lefts bring it to 1 and x makes "PXA0"; Home and Delete
// then take off the P. The box is never empty when a key arrives, so the name stays.
TEST_F(SearchBoxTest, KeysWithoutACharacterPassUnchanged) {
    type("pa0");
    qt.w().lblNaam2 = "Jansen";
    key(Qt::Key_Left);
    key(Qt::Key_Left);
    type("x");
    EXPECT_EQ(qt.box()->text(), "PXA0");
    key(Qt::Key_Home);
    key(Qt::Key_Delete);
    EXPECT_EQ(qt.box()->text(), "XA0");
    EXPECT_EQ(qt.label("lblNaam2")->text(), "Jansen");
}

struct FocusKey {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    friend void PrintTo(const FocusKey& k, std::ostream* os) { *os << k.name; }
};

class FocusKeys : public SearchBoxTest, public ::testing::WithParamInterface<FocusKey> {};

// Tab and Shift+Tab move the focus, and there is nowhere else for it to go:
// they leave the box, the record and the focus as they were, in an empty
// box as in one that holds a call sign.
TEST_P(FocusKeys, LeaveTheRecordAlone) {
    for (const QString& typed : {QString(), QStringLiteral("pa3")}) {
        // Empties the box through the record, so that the second round does not start with text
        // left by the first.
        qt.w().txtZoekRoepnaam = "";
        type(typed);
        // Has to come after the typing: the first key in the empty box would clear the name again.
        qt.w().lblNaam2 = "Jansen";
        qt.w().Frame1 = "Fout in verbinding";
        key(GetParam().key, GetParam().modifiers);
        EXPECT_EQ(qt.label("lblNaam2")->text(), "Jansen") << typed.toStdString();
        EXPECT_EQ(qt.find<FrameBox>("Frame1")->caption(), "Fout in verbinding");
        EXPECT_EQ(qt.box()->text(), typed.toUpper());
        EXPECT_EQ(qt.w().txtZoekRoepnaam, typed.toUpper().toStdString());
        EXPECT_TRUE(qt.box()->hasFocus());
        EXPECT_FALSE(searchStarted());
    }
}

// Qt reports Shift+Tab as a key of its own, Key_Backtab, and not as Key_Tab with Shift.
INSTANTIATE_TEST_SUITE_P(Keys, FocusKeys,
                         ::testing::Values(FocusKey{"Tab", Qt::Key_Tab, Qt::NoModifier},
                                           FocusKey{"ShiftTab", Qt::Key_Backtab, Qt::ShiftModifier}),
                         [](const auto& info) { return std::string(info.param.name); });

// Six characters would start a search in an enabled box, so this also shows that the record's
// Enabled field reaches the widget.
TEST_F(SearchBoxTest, ADisabledBoxTakesNoKeys) {
    qt.w().txtZoekRoepnaamEnabled = false;
    type("pa3xyz");
    EXPECT_EQ(qt.w().txtZoekRoepnaam, "");
    EXPECT_FALSE(searchStarted());
}

// ---- The character codes of keys --------------------------------------------

struct KeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    // nullopt is a key without a character code, such as an arrow.
    std::optional<int> KeyAscii;
    friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
};

class KeyCodes : public ::testing::TestWithParam<KeyCase> {};

// Calls KeyAsciiOf directly on a built event, so these cases need no window, focus or event loop.
TEST_P(KeyCodes, AreThoseOfTheKeysCharacter) {
    const KeyCase& c = GetParam();
    const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.text);
    EXPECT_EQ(KeyAsciiOf(event), c.KeyAscii);
}

// Ctrl with a letter gives the letter's place in the alphabet, whatever text the event carries: V
// is 22 with "\x16" as with "v", and C is 3 with no text. AltGr arrives as Ctrl+Alt, so the euro
// must give its own code 0x80 and not the 5 of Ctrl+E. Tab and Delete carry text but give no code,
// while Backspace and the keypad's Enter give one without text. A typed question mark gives '?',
// which keeps it apart from a character that Windows-1252 lacks.
INSTANTIATE_TEST_SUITE_P(Keys, KeyCodes,
                         ::testing::Values(KeyCase{"Letter", Qt::Key_A, Qt::NoModifier, "a", 'a'},
                                           KeyCase{"ShiftedLetter", Qt::Key_A, Qt::ShiftModifier, "A", 'A'},
                                           KeyCase{"Digit", Qt::Key_3, Qt::NoModifier, "3", '3'},
                                           KeyCase{"Blank", Qt::Key_Space, Qt::NoModifier, " ", ' '},
                                           KeyCase{"Backspace", Qt::Key_Backspace, Qt::NoModifier, "\b", 8},
                                           KeyCase{"BackspaceWithoutText", Qt::Key_Backspace, Qt::NoModifier, "", 8},
                                           KeyCase{"Return", Qt::Key_Return, Qt::NoModifier, "\r", 13},
                                           KeyCase{"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier, "", 13},
                                           KeyCase{"Escape", Qt::Key_Escape, Qt::NoModifier, "\x1b", 27},
                                           KeyCase{"CtrlVAsX11GivesIt", Qt::Key_V, Qt::ControlModifier, "\x16", 22},
                                           KeyCase{"CtrlVWithLetterText", Qt::Key_V, Qt::ControlModifier, "v", 22},
                                           KeyCase{"CtrlC", Qt::Key_C, Qt::ControlModifier, "", 3},
                                           KeyCase{"EAcute", Qt::Key_Eacute, Qt::NoModifier,
                                                   QString::fromUtf8("\xC3\xA9"), 0xE9},
                                           KeyCase{"Euro", Qt::Key_E, Qt::AltModifier | Qt::ControlModifier,
                                                   QString::fromUtf8("\xE2\x82\xAC"), 0x80},
                                           KeyCase{"Arrow", Qt::Key_Left, Qt::NoModifier, "", std::nullopt},
                                           KeyCase{"Delete", Qt::Key_Delete, Qt::NoModifier, "\x7f", std::nullopt},
                                           KeyCase{"Tab", Qt::Key_Tab, Qt::NoModifier, "\t", std::nullopt},
                                           KeyCase{"ShiftTab", Qt::Key_Backtab, Qt::ShiftModifier, "", std::nullopt},
                                           KeyCase{"CtrlTab", Qt::Key_Tab, Qt::ControlModifier, "\t", std::nullopt},
                                           // Ctrl+I is a control combination, though its code is Tab's.
                                           KeyCase{"CtrlI", Qt::Key_I, Qt::ControlModifier, "\t", 9},
                                           KeyCase{"NoWindows1252Code", Qt::Key_unknown, Qt::NoModifier,
                                                   QString::fromUtf8("\xD0\xB6"), std::nullopt},
                                           KeyCase{"QuestionMark", Qt::Key_Question, Qt::ShiftModifier, "?", '?'}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvex
