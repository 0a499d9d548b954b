// Starting, ending and clearing a search, and the search box and timers.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/chain.hpp"
#include "engine/step_rule.hpp"
#include "tests/support/fakes.hpp"

namespace korvex {
namespace {

using testing::FakeWindow;

// What the record looks like at the moment STARTZOEKEN hands over to IVW.
struct AtHandOver {
    // The starting values of the next three flags are the opposite of what the tests expect at the
    // hand-over, so a snapshot that was not taken cannot pass for a right one.
    bool seen = false;
    bool boxEnabled = true, exportEnabled = true, timer1 = false;
    Text huidigeRoepnaam;
    // Lives in the snapshot itself, so a test that keeps the returned pointer also keeps the
    // watch.
    Subscription watching;
};

// Observes the progress caption and copies the window's state at the moment the text appears,
// because the state after STARTZOEKEN returns may already be that of a later stage. Call it before
// the search starts and keep the result for as long as the watch is needed; the callback refers to
// fw, so fw must outlive it.
std::shared_ptr<const AtHandOver> WatchHandOver(FakeWindow& fw) {
    auto shared = std::make_shared<AtHandOver>();
    // The callback gets a plain pointer: a shared_ptr captured there would let the callback keep
    // alive the very snapshot that holds its subscription.
    AtHandOver* snapshot = shared.get();
    shared->watching = fw.w().lblVoortgang.observe([&fw, snapshot](const Text& text) {
        // Only the first hand-over counts. Without the test of seen, a second search in the same
        // window would overwrite the values.
        if (text != "Zoeken bij EZ/AT" || snapshot->seen) return;
        snapshot->seen = true;
        snapshot->boxEnabled = fw.w().txtZoekRoepnaamEnabled;
        snapshot->exportEnabled = fw.w().mnuKladblokEnabled;
        snapshot->timer1 = fw.w().Timer1Enabled;
        snapshot->huidigeRoepnaam = fw.form.HuidigeRoepnaam;
    });
    return shared;
}

struct RefusalCase {
    Text inBox;
    Text message;
    // The quotes make the case with an empty box visible in the test output.
    friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << '"' << c.inBox << '"'; }
};

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

// The boxes in the cases hold fewer than six characters on purpose. Six would start a search
// inside the assignment to the box, and the call of STARTZOEKEN would then bring up a second
// message.
TEST_P(Refusal, ShowsTheMessageEmptiesTheBoxAndStartsNothing) {
    FakeWindow fw;
    fw.w().lblNaam2 = "kept";
    fw.form.Pagina = "kept page";
    fw.w().txtZoekRoepnaam = GetParam().inBox;
    STARTZOEKEN(fw.form);

    // Stops the test here if no message came, since the lines below read element 0.
    ASSERT_EQ(fw.dialogs.shown.size(), 1u);
    EXPECT_EQ(fw.dialogs.shown[0].prompt, GetParam().message);
    EXPECT_EQ(fw.dialogs.shown[0].buttons, Buttons::OK);
    EXPECT_EQ(fw.dialogs.shown[0].title, "");  // the program's title
    EXPECT_EQ(fw.w().txtZoekRoepnaam, "");
    EXPECT_TRUE(fw.w().txtZoekRoepnaamEnabled);
    EXPECT_FALSE(fw.w().Timer1Enabled);
    EXPECT_EQ(fw.w().lblNaam2, "kept");
    EXPECT_EQ(fw.form.HuidigeRoepnaam, "");
    EXPECT_TRUE(fw.inet1.opened.empty());
}

// The first character is judged before the third: the empty box gets the message about the P
// although it has no third character either, and XA3B gets it in spite of its digit in third
// place. P and PA are too short to have a third character; in PAX1 and "PA 3" the digit stands
// fourth, and the blank counts as a character.
INSTANTIATE_TEST_SUITE_P(
    CallSigns, Refusal,
    ::testing::Values(RefusalCase{"", "Een roepnaam begint met een P."},
                      RefusalCase{"pa3xy", "Een roepnaam begint met een P."},  // lower-case p, pasted
                      RefusalCase{"XA3B", "Een roepnaam begint met een P."},
                      RefusalCase{"P", "Geen cijfer op derde plek"}, RefusalCase{"PA", "Geen cijfer op derde plek"},
                      RefusalCase{"PAX1", "Geen cijfer op derde plek"},
                      RefusalCase{"PA 3", "Geen cijfer op derde plek"}));

// Looks at the window in the middle of the search, through the snapshot: the box and the export
// menu are locked and Timer1 runs before the first source is handed the call sign.
TEST(STARTZOEKEN, AcceptedCallSignStartsTheSearch) {
    FakeWindow fw;
    const auto seen = WatchHandOver(fw);
    // An older call sign, so that the check of huidigeRoepnaam shows it was replaced before the
    // hand-over and not merely filled.
    fw.form.HuidigeRoepnaam = "PA0OLD";
    fw.w().lblRoepnaam2 = "PA0OLD";
    fw.w().txtZoekRoepnaam = "PE1AB";  // short: no search by itself
    // Five characters in the box have started nothing yet, so the hand-over seen below comes from
    // the explicit call.
    EXPECT_FALSE(seen->seen);
    STARTZOEKEN(fw.form);

    ASSERT_TRUE(seen->seen);
    EXPECT_FALSE(seen->boxEnabled);
    EXPECT_FALSE(seen->exportEnabled);
    EXPECT_TRUE(seen->timer1);
    EXPECT_EQ(seen->huidigeRoepnaam, "PE1AB");
    EXPECT_TRUE(fw.dialogs.shown.empty());
}

// P?7 has a character in second place that no call sign has, and nothing after the digit, yet it
// is accepted and passed on unchanged.
TEST(STARTZOEKEN, OnlyTheFirstAndThirdCharactersAreTested) {
    FakeWindow fw;
    const auto seen = WatchHandOver(fw);
    fw.w().txtZoekRoepnaam = "P?7";
    STARTZOEKEN(fw.form);
    EXPECT_TRUE(seen->seen);
    EXPECT_EQ(seen->huidigeRoepnaam, "P?7");
}

TEST(EINDEZOEKEN, EndsFromAnyBusyStateAndTwiceIsLikeOnce) {
    FakeWindow fw;
    int focus = 0;
    // Counts the requests to put the focus in the box. The subscription is kept in a variable so
    // that it lasts for both passes of the loop.
    const Subscription focused = fw.w().txtZoekRoepnaamSetFocus.observe([&] { ++focus; });
    fw.w().txtZoekRoepnaamEnabled = false;
    fw.w().Timer2Enabled = true;
    fw.w().lblVoortgangIndicatorVisible = true;
    fw.form.Pagina = "page";

    // The second pass starts from the state the first one left. The fields must come out the same,
    // while the focus is asked for again, which makes two in all.
    for (int i = 0; i < 2; ++i) {
        EINDEZOEKEN(fw.form);
        EXPECT_EQ(fw.form.Pagina, "");
        EXPECT_EQ(fw.w().lblVoortgang, "Zoeken gereed");
        EXPECT_TRUE(fw.w().mnuKladblokEnabled);
        EXPECT_TRUE(fw.w().txtZoekRoepnaamEnabled);
        EXPECT_FALSE(fw.w().Timer1Enabled);
        EXPECT_FALSE(fw.w().Timer2Enabled);
        EXPECT_FALSE(fw.w().lblVoortgangIndicatorVisible);
    }
    EXPECT_EQ(focus, 2);
}

TEST(EINDEZOEKEN, FailureLeavesLaterStepsUndoneAndTheCallerGoesOn) {
    FakeWindow fw;
    // Breaks EINDEZOEKEN off in the middle: the observer throws when the focus is set, after the
    // box was enabled and before the timers and the square are dealt with.
    const Subscription focused = fw.w().txtZoekRoepnaamSetFocus.observe([] { throw StepFailure(1007, "focus"); });
    // Both are switched on beforehand, so that still being on afterwards proves that the steps
    // behind the failure were skipped.
    fw.w().Timer1Enabled = true;
    fw.w().lblVoortgangIndicatorVisible = true;

    bool callerWentOn = false;
    // STEP catches the failure. If it got out, the test body would be left here and the flag below
    // would not be set.
    STEP(EINDEZOEKEN(fw.form));
    callerWentOn = true;

    EXPECT_TRUE(callerWentOn);
    EXPECT_TRUE(fw.w().txtZoekRoepnaamEnabled);        // step 4 ran
    EXPECT_TRUE(fw.w().Timer1Enabled);                 // step 6 did not
    EXPECT_TRUE(fw.w().lblVoortgangIndicatorVisible);  // step 8 did not
}

TEST(CLEARBOXES, ClearsResultsAndCaptionsOnly) {
    FakeWindow fw;
    auto& w = fw.w();
    // Fills 19 fields: the 17 that must be emptied, and at the end lblRoepnaam2 and Text1, which
    // must keep their text. The second list below leaves out those two.
    for (Field<Text>* field :
         {&w.lblMachtiging2, &w.lblBeginMachtiging2, &w.lblEindeMachtiging2, &w.lblVoornaam2, &w.lblEmail2,
          &w.lblHomepage2, &w.lblAX252, &w.lblNaam2, &w.lblAdres2, &w.lblWoonplaats2, &w.lblLand2, &w.lblTelefoon2,
          &w.lblVoortgang, &w.lblRegio2, &w.Frame1, &w.Frame2, &w.Frame3, &w.lblRoepnaam2, &w.Text1}) {
        *field = "x";
    }
    // Emptying the phone number does not reset its colour, so a lookup that writes a number has to
    // set the colour as well.
    w.lblTelefoon2ForeColor = ForeColor::Red;
    fw.form.HuidigeRoepnaam = "PA3XYZ";
    CLEARBOXES(fw.form);

    for (Field<Text>* field :
         {&w.lblMachtiging2, &w.lblBeginMachtiging2, &w.lblEindeMachtiging2, &w.lblVoornaam2, &w.lblEmail2,
          &w.lblHomepage2, &w.lblAX252, &w.lblNaam2, &w.lblAdres2, &w.lblWoonplaats2, &w.lblLand2, &w.lblTelefoon2,
          &w.lblVoortgang, &w.lblRegio2, &w.Frame1, &w.Frame2, &w.Frame3}) {
        EXPECT_EQ(field->get(), "");
    }
    EXPECT_EQ(w.lblRoepnaam2, "x");
    EXPECT_EQ(w.Text1, "x");
    EXPECT_EQ(w.lblTelefoon2ForeColor, ForeColor::Red);
    EXPECT_EQ(fw.form.HuidigeRoepnaam, "PA3XYZ");
}

// Pins the state the other tests start from. The export menu begins disabled and is enabled by
// EINDEZOEKEN, and Text1 holds its own name as text.
TEST(Weergave, StartsAsTheWindowOpens) {
    FakeWindow fw;
    EXPECT_EQ(fw.w().Text1, "Text1");
    EXPECT_EQ(fw.w().txtZoekRoepnaam, "");
    EXPECT_TRUE(fw.w().txtZoekRoepnaamEnabled);
    EXPECT_FALSE(fw.w().mnuKladblokEnabled);
    EXPECT_FALSE(fw.w().Timer1Enabled);
    EXPECT_FALSE(fw.w().lblVoortgangIndicatorVisible);
    EXPECT_EQ(fw.w().lblTelefoon2ForeColor, ForeColor::Default);
    EXPECT_FALSE(fw.form.searching());
}

TEST(SearchBox, CutsProgramTextToSixAndRunsChangeBeforeReturning) {
    FakeWindow fw;
    std::vector<Text> seenByWindow;
    // Records each text the box reports, which shows both the cutting and the number of changes.
    const Subscription box = fw.w().txtZoekRoepnaam.observe([&](const Text& t) { seenByWindow.push_back(t); });
    fw.form.HuidigeRoepnaam = "PA0ABC";
    fw.w().txtZoekRoepnaam = "ABCD";
    EXPECT_EQ(fw.w().lblRoepnaam2, "PA0ABC");  // the change handler ran inside the assignment
    fw.w().txtZoekRoepnaam = "ABCD";           // the same text is no change
    // Two assignments, one entry: the second reported nothing.
    EXPECT_EQ(seenByWindow, std::vector<Text>{"ABCD"});
    // Six characters start a search inside the assignment, which refuses
    // this one and empties the box again.
    fw.w().txtZoekRoepnaam = "XYZ1234567";
    // The ten characters arrive as XYZ123, so the cut comes before observers are told. The empty
    // text at the end is the refusal clearing the box.
    EXPECT_EQ(seenByWindow, (std::vector<Text>{"ABCD", "XYZ123", ""}));
    ASSERT_EQ(fw.dialogs.shown.size(), 1u);
    EXPECT_EQ(fw.dialogs.shown[0].prompt, "Een roepnaam begint met een P.");
}

// Typing into the box, key by key.

TEST(KeyPress, UpperCasesTypedLetters) {
    FakeWindow fw;
    fw.type("pa0");
    EXPECT_EQ(fw.w().txtZoekRoepnaam, "PA0");
    int key = 0xE9;  // é
    // The handler takes the key by reference and replaces it, so the caller puts the changed
    // character in the box. Here 0xE9 becomes 0xC9, which shows that accented letters are covered
    // and not only a to z.
    txtZoekRoepnaam_KeyPress(fw.form, key);
    EXPECT_EQ(key, 0xC9);  // É
    key = '7';
    txtZoekRoepnaam_KeyPress(fw.form, key);
    EXPECT_EQ(key, '7');
}

// The parameter is the key code, as some of the keys have no character to show.
class FirstKey : public ::testing::TestWithParam<int> {};

// What counts is that the box is empty when the key comes, not whether the key adds anything to
// it.
TEST_P(FirstKey, InTheEmptyBoxClearsTheResult) {
    FakeWindow fw;
    fw.w().lblNaam2 = "Old Name";
    fw.w().Frame3 = "Geen vermelding gevonden";
    fw.w().lblVoortgang = "Zoeken gereed";
    TypeKey(fw.form, GetParam());
    EXPECT_EQ(fw.w().lblNaam2, "");
    EXPECT_EQ(fw.w().Frame3, "");
    EXPECT_EQ(fw.w().lblVoortgang, "");
}

// Backspace and Escape put no character in the box, and 3 can't begin a call sign, yet all of them
// clear the old result.
INSTANTIATE_TEST_SUITE_P(Keys, FirstKey, ::testing::Values('p', 'P', '3', 8 /* Backspace */, 27 /* Escape */));

// The box is looked at before the key takes effect. At the Backspace it still holds P, so the
// result stays; the next key finds it empty and clears.
TEST(KeyPress, BackspaceOnTheLastCharacterDoesNotClearTheNextKeyDoes) {
    FakeWindow fw;
    fw.type("P");
    // Set after the P is typed, because that key came into an empty box and would have cleared it.
    fw.w().lblNaam2 = "Old Name";
    TypeKey(fw.form, 8);
    EXPECT_EQ(fw.w().txtZoekRoepnaam, "");
    EXPECT_EQ(fw.w().lblNaam2, "Old Name");
    fw.type("p");
    EXPECT_EQ(fw.w().lblNaam2, "");
}

// Enter is handled as a first key like the others and only then as the start of a search, so the
// old result is gone even though the search is refused.
TEST(KeyPress, EnterInTheEmptyBoxClearsThenRefuses) {
    FakeWindow fw;
    fw.w().lblNaam2 = "Old Name";
    fw.type("\r");
    EXPECT_EQ(fw.w().lblNaam2, "");
    ASSERT_EQ(fw.dialogs.shown.size(), 1u);
    EXPECT_EQ(fw.dialogs.shown[0].prompt, "Een roepnaam begint met een P.");
    EXPECT_EQ(fw.w().txtZoekRoepnaam, "");
}

// Uses a window for each way of starting, so that the first search can't influence the second.
// Both snapshots hold capitals although small letters were typed.
TEST(KeyPress, EnterStartsAShortCallSignAndTheSixthCharacterStartsByItself) {
    FakeWindow enter;
    const auto byEnter = WatchHandOver(enter);
    enter.type("pe1ab");
    EXPECT_FALSE(byEnter->seen);
    enter.type("\r");
    EXPECT_TRUE(byEnter->seen);
    EXPECT_EQ(byEnter->huidigeRoepnaam, "PE1AB");

    FakeWindow sixth;
    const auto bySixth = WatchHandOver(sixth);
    sixth.type("pa3xy");
    EXPECT_FALSE(bySixth->seen);
    sixth.type("z");
    EXPECT_TRUE(bySixth->seen);
    EXPECT_EQ(bySixth->huidigeRoepnaam, "PA3XYZ");
}

// The label gets HuidigeRoepnaam and not the text of the box, which is why it reads PA0OLD while
// PA has been typed.
TEST(Change, CopiesTheLastSearchedCallSignWhileANewOneIsTyped) {
    FakeWindow fw;
    fw.form.HuidigeRoepnaam = "PA0OLD";
    fw.type("pa");
    EXPECT_EQ(fw.w().lblRoepnaam2, "PA0OLD");
    // Emptied by hand, so that the copy made by the next change can be told from the one made
    // before.
    fw.w().lblRoepnaam2 = "";
    fw.w().txtZoekRoepnaam = "";  // the program empties the box
    EXPECT_EQ(fw.w().lblRoepnaam2, "PA0OLD");
    EXPECT_FALSE(fw.form.searching());
}

// The two timers take turns: each handler switches its own timer off and the other one on, so one
// is running at a time. The handlers are called directly, without waiting for the event loop.
TEST(Timers, TheSquareBlinksWhileASearchRunsAndStopsAtTheEnd) {
    FakeWindow fw;
    auto& w = fw.w();
    w.Timer1Enabled = true;  // as STARTZOEKEN does
    Timer1_Timer(fw.form);
    EXPECT_TRUE(w.lblVoortgangIndicatorVisible);
    EXPECT_TRUE(w.Timer2Enabled);
    EXPECT_FALSE(w.Timer1Enabled);
    Timer2_Timer(fw.form);
    EXPECT_FALSE(w.lblVoortgangIndicatorVisible);
    EXPECT_TRUE(w.Timer1Enabled);
    EXPECT_FALSE(w.Timer2Enabled);
    // Leaves the square lit and Timer2 running, the half of the blink in which EINDEZOEKEN has to
    // hide the square as well as stop a timer.
    Timer1_Timer(fw.form);
    EINDEZOEKEN(fw.form);
    EXPECT_FALSE(w.lblVoortgangIndicatorVisible);
    EXPECT_FALSE(w.Timer1Enabled);
    EXPECT_FALSE(w.Timer2Enabled);
}

TEST(Timers, TickOnTheEventLoopEvery500Ms) {
    FakeWindow fw;
    auto& w = fw.w();
    int shown = 0;
    // Counts only the changes to visible, so a full blink adds one.
    const Subscription square = w.lblVoortgangIndicatorVisible.observe([&](bool on) { shown += on ? 1 : 0; });
    w.Timer1Enabled = true;
    const auto start = HeadlessEventLoop::Clock::now();
    EXPECT_TRUE(fw.loop.runUntil([&] { return shown == 2; }, start + std::chrono::seconds(5)));
    // The square lights at about 500 ms, goes out at 1000 and lights again at 1500. The limit of
    // 1400 leaves 100 ms of slack for early ticks.
    EXPECT_GE(HeadlessEventLoop::Clock::now() - start, std::chrono::milliseconds(1400));
    EINDEZOEKEN(fw.form);
    // The condition does not come true, so the loop runs for the full 700 ms. That is longer than
    // one interval of 500, and a timer left running would raise the count to 3.
    fw.loop.runUntil([] { return false; }, HeadlessEventLoop::Clock::now() + std::chrono::milliseconds(700));
    EXPECT_EQ(shown, 2);
    EXPECT_FALSE(w.lblVoortgangIndicatorVisible);
}

// The first search that would ask a placeholder host is told of, once,
// before the sources are asked; then it goes on as ever.
TEST(PlaceholderHosts, AreToldOnceBeforeTheFirstSearchThatAsksThem) {
    FakeWindow fw;
    // Holds, for each telling, how many requests had been opened by then. One entry of 0 thus
    // proves both the number of tellings and that it came first.
    std::vector<std::size_t> fetchedWhenTold;
    fw.form.tellPlaceholderHosts = [&] { fetchedWhenTold.push_back(fw.inet1.opened.size()); };

    // Six characters, so the assignment already starts a search, which is refused and empties the
    // box; the call below then meets an empty box and is refused too.
    fw.w().txtZoekRoepnaam = "DL1ABC";  // refused: asks nothing
    STARTZOEKEN(fw.form);
    EXPECT_TRUE(fetchedWhenTold.empty());

    // This text also starts its search inside the assignment, and the call that follows must not
    // cause a second telling.
    fw.w().txtZoekRoepnaam = "PA3XYZ";
    STARTZOEKEN(fw.form);
    EXPECT_EQ(fetchedWhenTold, std::vector<std::size_t>{0});
    EXPECT_FALSE(fw.inet1.opened.empty());  // the search went on
    // Answers the open request with an empty page, which lets the search run to its end before the
    // next one begins.
    fw.inet1.complete("");
    EXPECT_EQ(fw.w().lblVoortgang, "Zoeken gereed");

    fw.w().txtZoekRoepnaam = "PA0NIE";
    STARTZOEKEN(fw.form);
    EXPECT_EQ(fetchedWhenTold.size(), 1u);
}

TEST(PlaceholderHosts, AreNotToldWhenTheSourcesAreReal) {
    Sites sites;
    // The five hosts a search asks. The others in Sites keep their placeholder defaults, which
    // must not cause a telling.
    sites.ezat = sites.kadolt = sites.satalias = sites.veron = sites.telefoongids = "127.0.0.1:8080";
    FakeWindow fw(sites);
    bool told = false;
    fw.form.tellPlaceholderHosts = [&] { told = true; };
    fw.w().txtZoekRoepnaam = "PA3XYZ";
    STARTZOEKEN(fw.form);
    EXPECT_FALSE(told);
    // Shows that a search did run, so that the silence is not just due to nothing having been
    // asked.
    EXPECT_FALSE(fw.inet1.opened.empty());
}

}  // namespace
}  // namespace korvex
