// Following on a form with fake transfers: the datagrams of a sender read
// and settled on a clock of the test's own, and the settled DX calls
// searched as typed call signs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "follow/dx_calls.hpp"
#include "follow/follow_search.hpp"
#include "follow/wsjtx_messages.hpp"
#include "tests/support/fakes.hpp"
#include "tests/support/fixture_pages.hpp"

namespace korvex::follow {
namespace {

using namespace std::chrono_literals;
using testing::CallbookPage;
using testing::FakeWindow;

// A DX call at a time: "-" for the null string, "close" for a Close.
struct Sent {
    // Counted from t0 of Following, not from the datagram before. A list must be in rising order,
    // because send moves the clock to this time.
    int ms;
    std::string sender;
    std::string dxCall;
};

// The searches of a fake window, their callbook answered as soon as it is
// asked (unless held), on the time of the DxCalls.
struct Following {
    // The window is declared before the search, which is built on its form and so must be
    // destroyed before it.
    FakeWindow window;
    DxCalls dxCalls{1500ms};
    // The search asks this through a lambda that holds this, so a Following must stay where it was
    // made.
    bool mayEnter = true;
    FollowSearch search{window.form, [this] { return mayEnter; }};
    DxCalls::Clock::time_point t0 = DxCalls::Clock::now();
    std::chrono::milliseconds now{0};
    bool holdCallbook = false;
    // How many of the requests in inet1.executed have had their answer. A test that completes a
    // request itself must raise it too.
    std::size_t answered = 0;

    void send(const Sent& s) {
        // The clock moves first, so that a call due before this datagram settles before the
        // datagram can replace it: PA3 sent at 0 settles at 1500 and is searched before PA3X
        // arrives at 1600.
        advanceTo(std::chrono::milliseconds(s.ms));
        Body body = Close{};
        if (s.dxCall != "close") {
            Status status;
            status.fields = Status::kFields;
            // Without this the field stays null, which is written differently from the empty
            // string that a case with "" sends.
            if (s.dxCall != "-") status.dxCall = s.dxCall;
            body = status;
        }
        dxCalls.receive(WriteDatagram(Message{3, s.sender, body}), t0 + now);
        serve();
    }

    // Lets time pass: every DX call that settles on the way is handed on
    // when it settles, and the window's loop runs.
    void advanceTo(std::chrono::milliseconds until) {
        // The next due time is asked anew on each turn, since handing on a call changes what is
        // waiting. A call due exactly at the end of the step still settles within it.
        while (true) {
            const auto next = dxCalls.nextDue();
            if (!next || *next > t0 + until) break;
            now = std::chrono::duration_cast<std::chrono::milliseconds>(*next - t0);
            for (const auto& settled : dxCalls.due(*next)) search.settled(settled.dxCall);
            serve();
        }
        now = until;
        serve();
    }

    void serve() {
        search.now = [this] { return t0 + now; };  // the spacing on the time of the DxCalls
        for (int turn = 0; turn < 20; ++turn) {
            search.check();
            window.loop.pump();
            if (!holdCallbook && window.form.searching() && window.inet1.executed.size() > answered) {
                ++answered;
                window.inet1.complete(CallbookPage({"Jan de Vries", "Kerkstraat 1", "1234AB X", "NL", "12"}));
            }
        }
    }

    // The call signs searched, as the callbook was asked for them.
    std::vector<std::string> searched() const {
        std::vector<std::string> calls;
        for (const auto& request : window.inet1.executed) calls.push_back(request.data.substr(5));  // "call="
        return calls;
    }
};

struct SequenceCase {
    const char* name;
    std::vector<Sent> sent;
    std::vector<std::string> searched;
};

void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

// Typed key by key by the operator, 150 ms a key, from time start.
std::vector<Sent> Typed(const std::string& call, int start, const std::string& sender = "WSJT-X") {
    std::vector<Sent> keys;
    for (std::size_t n = 1; n <= call.size(); ++n) {
        // Sends the growing beginnings of the call. For PA3XYZ from 0 they go out at 0, 150 and so
        // on to 750 ms; each part stands for 150 ms, far below the settle time, and the whole call
        // settles at 2250 ms.
        keys.push_back({start + 150 * static_cast<int>(n - 1), sender, call.substr(0, n)});
    }
    return keys;
}

std::vector<Sent> Join(std::initializer_list<std::vector<Sent>> parts) {
    std::vector<Sent> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    // Senders that type at once are interleaved by time: a key at 75 falls between those at 0 and
    // 150. The sort is stable, so datagrams with equal times keep the order in which they were
    // given.
    std::stable_sort(all.begin(), all.end(), [](const Sent& a, const Sent& b) { return a.ms < b.ms; });
    return all;
}

class Sequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(Sequence, SearchesTheSettledCallSignsAndNothingElse) {
    Following f;
    for (const Sent& s : GetParam().sent) f.send(s);
    // Ten seconds is well over the settle time of 1500 ms, so the last call has settled and its
    // search has been answered before the checks.
    f.advanceTo(std::chrono::milliseconds(GetParam().sent.back().ms) + 10s);
    EXPECT_EQ(f.searched(), GetParam().searched);
    EXPECT_TRUE(f.window.dialogs.shown.empty());  // nothing refused, no box
    EXPECT_FALSE(f.window.form.searching());
}

// A case lists the searches expected, not the calls settled. PA3XYZ/P is searched as PA3XYZ again
// because PE1ALI was searched in between, whereas an emptied field or a foreign call in between
// does not bring a new search of the same call. The calls that are not taken are sent 2000 ms
// apart, so that each of them settles and is turned down on its own instead of being replaced by
// the next.
INSTANTIATE_TEST_SUITE_P(
    Senders, Sequence,
    ::testing::Values(
        SequenceCase{"typed_key_by_key", Typed("PA3XYZ", 0), {"PA3XYZ"}},
        SequenceCase{"the_four_of_the_done_when",
                     Join({Typed("PA3XYZ", 0), Typed("PE1ALI", 4000), Typed("DL1ABC", 8000), Typed("PA3XYZ/P", 12000)}),
                     {"PA3XYZ", "PE1ALI", "PA3XYZ"}},
        SequenceCase{"burst_of_null_calls_at_start",
                     Join({{{0, "WSJT-X", "-"}, {5, "WSJT-X", "-"}, {10, "WSJT-X", "-"}, {20, "WSJT-X", ""}},
                           Typed("PE1ALI", 3000)}),
                     {"PE1ALI"}},
        SequenceCase{"the_same_call_sent_again_on_other_changes",
                     Join({Typed("PA3XYZ", 0), {{3000, "WSJT-X", "PA3XYZ"}, {6000, "WSJT-X", "PA3XYZ"}}}),
                     {"PA3XYZ"}},
        SequenceCase{"the_same_call_typed_again",
                     Join({Typed("PA3XYZ", 0), {{3000, "WSJT-X", ""}}, Typed("PA3XYZ", 6000)}),
                     {"PA3XYZ"}},
        SequenceCase{"a_foreign_call_between_the_same_dutch_one",
                     Join({Typed("PA3XYZ", 0), Typed("DL1ABC", 3000), Typed("PA3XYZ", 6000)}),
                     {"PA3XYZ"}},
        SequenceCase{"a_foreign_call_between_two_dutch_ones",
                     Join({Typed("PA3XYZ", 0), Typed("DL1ABC", 3000), Typed("PE1ALI", 6000)}),
                     {"PA3XYZ", "PE1ALI"}},
        SequenceCase{"two_senders_typing_at_once",
                     Join({Typed("PA3XYZ", 0), Typed("PE1ALI", 75, "JTDX")}),
                     {"PA3XYZ", "PE1ALI"}},
        SequenceCase{
            "two_senders_with_the_same_call", Join({Typed("PA3XYZ", 0), Typed("PA3XYZ", 4000, "JTDX")}), {"PA3XYZ"}},
        SequenceCase{
            "a_pause_in_typing_shorter_than_the_settle_time",
            {{0, "WSJT-X", "PA3"}, {1400, "WSJT-X", "PA3X"}, {1500, "WSJT-X", "PA3XY"}, {1600, "WSJT-X", "PA3XYZ"}},
            {"PA3XYZ"}},
        SequenceCase{"a_part_that_stands_for_the_settle_time_is_searched",
                     {{0, "WSJT-X", "PA3"}, {1600, "WSJT-X", "PA3X"}, {1700, "WSJT-X", "PA3XYZ"}},
                     {"PA3", "PA3XYZ"}},
        SequenceCase{"prefix_and_suffix", Join({Typed("PA/ON4XYZ", 0), Typed("PD/PE1ALI/QRP", 4000)}), {"PE1ALI"}},
        SequenceCase{"calls_the_search_does_not_take",
                     {{0, "WSJT-X", "PA3XYZA"},
                      {2000, "WSJT-X", "PAX"},
                      {4000, "WSJT-X", "P1A"},
                      {6000, "WSJT-X", "PA3-XY"},
                      {8000, "WSJT-X", "PA 3XY"},
                      {10000, "WSJT-X", "P"}},
                     {}},
        SequenceCase{"lower_case_is_typed_upper_case", {{0, "WSJT-X", "pa3xyz"}}, {"PA3XYZ"}},
        SequenceCase{"closed_before_it_settled", {{0, "WSJT-X", "PA3XYZ"}, {1000, "WSJT-X", "close"}}, {}}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

TEST(FollowSearchTest, WhileASearchRunsTheNewestSettledCallWaitsAndThoseBetweenAreDropped) {
    Following f;
    f.holdCallbook = true;
    for (const Sent& s : Join({Typed("PA3XYZ", 0), Typed("PE1ALI", 3000), Typed("PD0NON", 6000)})) f.send(s);
    // PA3XYZ settles at 2250 ms and its search stays open. PE1ALI settles at 5250 and waits, until
    // PD0NON takes its place at 8250.
    f.advanceTo(10s);
    EXPECT_EQ(f.searched(), std::vector<std::string>{"PA3XYZ"});
    EXPECT_EQ(f.search.pending(), "PD0NON");
    f.holdCallbook = false;
    // No datagram is sent here: the answer to the held request is enough to let the waiting call
    // in.
    f.advanceTo(11s);
    EXPECT_EQ(f.searched(), (std::vector<std::string>{"PA3XYZ", "PD0NON"}));
}

TEST(FollowSearchTest, ASearchTypedByHandWinsOverTheWaitingOne) {
    Following f;
    f.window.type("PA0");  // the user is typing
    for (const Sent& s : Typed("PE1ALI", 0)) f.send(s);
    // PE1ALI settles at 2250 ms, so by now it has been handed to the search and is held back by
    // the text in the box.
    f.advanceTo(5s);
    EXPECT_TRUE(f.searched().empty());  // the user's text is not typed over
    EXPECT_EQ(f.window.w().txtZoekRoepnaam.get(), "PA0");
    f.window.type("NIE");  // the sixth key starts the user's search
    f.advanceTo(6s);
    EXPECT_EQ(f.searched(), std::vector<std::string>{"PA0NIE"});
    // The search by hand drops the waiting call; otherwise PE1ALI would replace the record the
    // user asked for.
    EXPECT_EQ(f.search.pending(), std::nullopt);
}

TEST(FollowSearchTest, TextDeletedByHandLetsTheWaitingCallIn) {
    Following f;
    f.window.type("PA");
    for (const Sent& s : Typed("PE1ALI", 0)) f.send(s);
    f.advanceTo(5s);
    EXPECT_TRUE(f.searched().empty());
    // One backspace for each of the two characters, which leaves the box empty.
    f.window.type("\b\b");
    f.advanceTo(6s);
    EXPECT_EQ(f.searched(), std::vector<std::string>{"PE1ALI"});
}

TEST(FollowSearchTest, ACallHeldBackIsTriedAgainLater) {
    Following f;
    f.mayEnter = false;  // a modal box is open
    for (const Sent& s : Typed("PE1ALI", 0)) f.send(s);
    f.advanceTo(5s);
    EXPECT_TRUE(f.searched().empty());
    // Changing the flag tells the search nothing; it has to ask again by itself. The clock of
    // advanceTo does not drive that timer, so the loop is run in real time, for ten retry periods
    // at most.
    f.mayEnter = true;
    // The retry is a timer of the window's loop, on the real clock.
    f.window.loop.runUntil([&] { return f.window.form.searching(); },
                           HeadlessEventLoop::Clock::now() + std::chrono::milliseconds(10 * FollowSearch::kRetryMs));
    f.serve();
    EXPECT_EQ(f.searched(), std::vector<std::string>{"PE1ALI"});
}

// A follow search that goes while its check is on its way, or while the
// box it watched changes, enters nothing: the window lives on without it.
TEST(FollowSearchTest, OneThatIsGoneEntersNothing) {
    FakeWindow window;
    {
        FollowSearch search(window.form);
        search.settled("PE1ALI");  // the check is posted
    }
    window.loop.pump();
    window.type("PA3");
    window.type("\b\b\b");  // an emptied box would let a waiting call in
    window.loop.pump();
    EXPECT_TRUE(window.inet1.opened.empty());
    EXPECT_EQ(window.w().txtZoekRoepnaam.get(), "");
}

TEST(FollowSearchTest, WhatAReplacingCallSignLeftInTheBoxIsDeletedFirst) {
    Following f;
    f.holdCallbook = true;
    for (const Sent& s : Typed("PA7OLD", 0)) f.send(s);
    f.advanceTo(3s);
    // A four-character replacing call sign ends the search and stays in
    // the box with a blank, starting nothing.
    f.window.inet1.complete(CallbookPage({"Jan de Vries", "newcall=PA7N", "1234AB X", "NL", "12"}));
    // This request was completed by hand, past serve. Without the correction the count would lag
    // one behind, and serve could complete a request that already had its answer.
    f.answered = 1;
    // The rest proves something only if the box is not empty here. Text left by the program must
    // not hold back the next call as text typed by the user does.
    ASSERT_EQ(f.window.w().txtZoekRoepnaam.get(), "PA7N ");
    f.holdCallbook = false;
    for (const Sent& s : Typed("PE1ALI", 4000)) f.send(s);
    f.advanceTo(8s);
    EXPECT_EQ(f.searched(), (std::vector<std::string>{"PA7OLD", "PE1ALI"}));
}

TEST(FollowSearchTest, ACallSignWhoseRecordIsShownAfterATypedSearchIsNotSearchedAgain) {
    Following f;
    f.window.type("PE1ALI");
    // The search by hand is answered before the sender starts, so its record is on show when the
    // same call settles at 3250 ms.
    f.serve();
    for (const Sent& s : Typed("PE1ALI", 1000)) f.send(s);
    f.advanceTo(5s);
    EXPECT_EQ(f.searched(), std::vector<std::string>{"PE1ALI"});
}

// A callSign of std::nullopt means that the DX call is not followed.
struct FollowedCase {
    const char* dxCall;
    std::optional<Text> callSign;
};

void PrintTo(const FollowedCase& c, std::ostream* os) { *os << '"' << c.dxCall << '"'; }

class Followed : public ::testing::TestWithParam<FollowedCase> {};

TEST_P(Followed, IsTheBaseCallSignWhenTheSearchTakesIt) {
    EXPECT_EQ(FollowedCallSign(GetParam().dxCall), GetParam().callSign);
}

// The prefix PA does not make a foreign call Dutch: PA/ON4XYZ is turned down, while PA/PE1ALI
// gives PE1ALI.
INSTANTIATE_TEST_SUITE_P(DxCalls, Followed,
                         ::testing::Values(FollowedCase{"PA3XYZ", "PA3XYZ"}, FollowedCase{"PA3XYZ/P", "PA3XYZ"},
                                           FollowedCase{"PA/PE1ALI", "PE1ALI"}, FollowedCase{"PA3X", "PA3X"},
                                           FollowedCase{"PA3", "PA3"}, FollowedCase{"pd0non", "PD0NON"},
                                           FollowedCase{"PA/ON4XYZ", std::nullopt},
                                           FollowedCase{"DL1ABC", std::nullopt}, FollowedCase{"PA3XYZA", std::nullopt},
                                           FollowedCase{"PA", std::nullopt}, FollowedCase{"PAA123", std::nullopt},
                                           FollowedCase{"", std::nullopt}, FollowedCase{"PA3\xc3\x9c", std::nullopt},
                                           FollowedCase{"PA3<b>", std::nullopt}, FollowedCase{"PA3 XY", std::nullopt}));

// However many senders settle a call at once, following starts one search a
// second; the newest settled call waits for its turn, those in between are
// dropped.
TEST(FollowedSearch, StartsAtMostOneSearchASecond) {
    Following f;
    f.send({0, "WSJT-X", "PA3XYZ"});
    for (int i = 0; i < 8; ++i)
        f.send({100 + 10 * i, "WSJT-X " + std::to_string(i), "PE1AL" + std::string(1, 'A' + i)});
    f.advanceTo(2400ms);  // PA3XYZ searched at 1500 ms; the others settled by 1670 ms
    EXPECT_EQ(f.searched(), std::vector<std::string>{"PA3XYZ"});
    f.advanceTo(2600ms);  // a second after the first
    EXPECT_EQ(f.searched(), (std::vector<std::string>{"PA3XYZ", "PE1ALH"})) << "one more search, the newest";
    f.send({2600, "JTDX", "PD0NON"});
    f.advanceTo(4200ms);  // settled at 4100 ms, more than a second after the one before
    EXPECT_EQ(f.searched().back(), "PD0NON");
    EXPECT_EQ(f.searched().size(), 3u);
}

TEST(FollowedSearch, HasABudgetOfItsOwnThatItsRedirectsShare) {
    // The database changes the call sign in every record: a followed call
    // sign costs the ten searches of its budget, and the next one followed
    // ten of its own.
    Following f;
    int next = 0;
    const auto asksTheRegistry = [](const Text& url) { return url.find("/callboek.cgi?") != Text::npos; };
    f.window.inet1.page = [&next, asksTheRegistry](const Text& url) -> Text {
        if (asksTheRegistry(url)) return testing::RegistryPage("A", "", "");
        const int n = next++;
        const Text fresh = Text("PA2") + static_cast<char>('A' + n / 26 % 26) + static_cast<char>('A' + n % 26) + "A";
        return testing::DatabasePage(url.substr(url.find("keywords=") + 9),
                                     {"", "", "", "", "call gewijzigd in " + fresh});
    };
    const auto registryFetches = [&f, asksTheRegistry] {
        return std::count_if(f.window.inet1.opened.begin(), f.window.inet1.opened.end(), asksTheRegistry);
    };
    for (const char* call : {"PA3XYZ", "PE1ALI"}) {
        f.window.inet1.opened.clear();
        f.search.settled(call);
        f.serve();
        EXPECT_TRUE(f.window.inet1.opened.front().ends_with(std::string("roepnaam=") + call));
        EXPECT_EQ(registryFetches(), 10) << call;
        EXPECT_FALSE(f.window.form.searching());
        f.advanceTo(f.now + FollowSearch::kSpacing);  // the next search's turn
    }
}

}  // namespace
}  // namespace korvex::follow
