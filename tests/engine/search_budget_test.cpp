// One budget for a typed search and every search its redirects lead to: ten
// searches in all, and no fetch of the chain after the deadline, however the
// changed call signs of the database and the replacing call signs of the
// callbook combine.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/chain.hpp"
#include "tests/support/fakes.hpp"
#include "tests/support/fixture_pages.hpp"

namespace korvex {
namespace {

using namespace korvex::testing;
using namespace std::chrono_literals;

using Texts = std::vector<Text>;
using Clock = SearchBudget::Clock;

const Entry kJan{"Jan de Vries", "Dorpsstraat 1", "1234AB AMSTERDAM", "Nederland", "12"};

Sites OneSecond() {
    Sites s = TestSites();
    s.timeoutSeconds = 1;  // a budget of 15 s
    return s;
}

// A new call sign at every call: PA2AAA, PA2AAB, ...
struct FreshCallSigns {
    int next = 0;
    Text operator()() {
        const int n = next++;
        return Text("PA2") + static_cast<char>('A' + n / 676 % 26) + static_cast<char>('A' + n / 26 % 26) +
               static_cast<char>('A' + n % 26);
    }
};

Text Changed(const Text& call, const Text& to) {
    return DatabasePage(call, {"", "", "", "", "call gewijzigd in " + to});
}
Text Replaced(const Text& call) { return CallbookPage({"Jan de Vries", "newcall=" + call, "1234AB X", "NL", "12"}); }

// The call sign an address of the database asks for.
Text AskedOfTheDatabase(const Text& url) { return url.substr(DatabaseUrl("").size()); }

bool AsksTheRegistry(const Text& url) { return url.starts_with(RegistryUrl("")); }

int RegistryFetches(const FakeTransfer& t) {
    int n = 0;
    for (const Text& url : t.opened) n += AsksTheRegistry(url) ? 1 : 0;
    return n;
}

// Sources that redirect without end: the database with a changed call sign
// in every record, the callbook with a replacing call sign in every answer,
// or both.
struct Redirects {
    const char* name;
    bool changes;
    bool restarts;
    friend void PrintTo(const Redirects& r, std::ostream* os) { *os << r.name; }
};

struct Endless : FakeWindow {
    explicit Endless(const Redirects& r) : FakeWindow(OneSecond()), redirects(r) {
        inet1.page = [this](const Text& url) -> Text {
            if (AsksTheRegistry(url)) return RegistryPage("A", "01-02-90", "31-12-25");
            const Text call = AskedOfTheDatabase(url);
            return redirects.changes ? Changed(call, fresh()) : DatabasePage(call, {"Jan", "j@x.nl", "", "", ""});
        };
    }
    // Answers the callbook's requests for as long as a search waits for one.
    void answerTheCallbook(const std::function<void()>& before = {}) {
        for (int answers = 0; SearchWaiting(w()) && answers < 100; ++answers) {
            if (before) before();
            inet1.complete(redirects.restarts ? Replaced(fresh()) : CallbookPage(kJan));
        }
    }
    Redirects redirects;
    FreshCallSigns fresh;
};

const Redirects kEndlessRedirects[] = {
    {"Changes", true, false},
    {"Restarts", false, true},
    {"ChangesAndRestarts", true, true},
};

class SharedBudget : public ::testing::TestWithParam<Redirects> {};

TEST_P(SharedBudget, TenSearchesInAllTheTypedOneIncluded) {
    Endless e(GetParam());
    e.type("pa3xyz");
    e.answerTheCallbook();

    EXPECT_EQ(RegistryFetches(e.inet1), 10);
    EXPECT_EQ(e.form.budget.searches(), 10);
    EXPECT_TRUE(SearchEnded(e.w()));
    EXPECT_EQ(e.w().lblVoortgang, "Zoeken gereed");
}

TEST_P(SharedBudget, StartsAfreshWithTheNextTypedSearch) {
    Endless e(GetParam());
    e.type("pa3xyz");
    e.answerTheCallbook();
    ASSERT_TRUE(SearchEnded(e.w()));
    e.inet1.opened.clear();
    // Whatever the search left in the box is typed over.
    TypeCallSign(e.form, "PA3ABC");
    e.answerTheCallbook();
    EXPECT_EQ(e.inet1.opened.front(), RegistryUrl("PA3ABC"));
    EXPECT_EQ(RegistryFetches(e.inet1), 10);
}

INSTANTIATE_TEST_SUITE_P(Sources, SharedBudget, ::testing::ValuesIn(kEndlessRedirects),
                         [](const auto& info) { return std::string(info.param.name); });

// Each fetch (and each wait for the callbook) takes the time given, on a
// clock of the test's own; the budget is 15 s.
struct Timed {
    const char* name;
    Redirects redirects;
    int fetchSeconds;
    int fetchesStarted;  // through either instance, the callbook's requests included
    friend void PrintTo(const Timed& t, std::ostream* os) { *os << t.name; }
};

class Deadline : public ::testing::TestWithParam<Timed> {};

TEST_P(Deadline, NoFetchStartsAfterItAndTheSearchEndsAsAfterAFailedFetch) {
    const Timed& c = GetParam();
    Endless e(c.redirects);
    Clock::time_point now{};
    e.form.budget.now = [&now] { return now; };
    std::vector<Clock::duration> started;
    const auto timed = [&](std::function<Text(const Text&)> page) {
        return [&, page](const Text& url) {
            started.push_back(now - Clock::time_point{});
            now += std::chrono::seconds(c.fetchSeconds);
            return page(url);
        };
    };
    e.inet1.page = timed(e.inet1.page);
    e.inet.page = timed(e.inet.page);
    e.inet1.sending = [&] { started.push_back(now - Clock::time_point{}); };

    e.type("pa3xyz");
    e.answerTheCallbook([&] { now += std::chrono::seconds(c.fetchSeconds); });

    EXPECT_EQ(static_cast<int>(started.size()), c.fetchesStarted);
    for (const auto at : started) EXPECT_LT(at, 15s);
    EXPECT_TRUE(SearchEnded(e.w()));
    EXPECT_EQ(e.w().lblVoortgang, "Zoeken gereed");
}

INSTANTIATE_TEST_SUITE_P(Clocks, Deadline,
                         ::testing::Values(
                             // Registry and database at 0, 4, 8 and 12 s; the alias directory and
                             // the callbook would come at 16 s.
                             Timed{"ChangesEveryFourSeconds", {"", true, false}, 4, 4},
                             // The third fetch starts at 14 s and ends after the deadline.
                             Timed{"ChangesEverySevenSeconds", {"", true, false}, 7, 3},
                             // The first fetch takes it all.
                             Timed{"OneFetchLongerThanTheBudget", {"", true, false}, 16, 1},
                             // Registry, database and callbook of three searches, every two
                             // seconds: the fourth callbook request would be sent at 16 s.
                             Timed{"RestartsEveryTwoSeconds", {"", false, true}, 2, 8},
                             // The first answer of the callbook arrives at 15 s: no restart.
                             Timed{"ReplacingCallSignAtTheDeadline", {"", false, true}, 5, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// Ten transfer time-outs and five seconds after the typed search starts.
struct BudgetLength {
    int timeoutSeconds;
    std::chrono::seconds length;
};

class DeadlineOf : public ::testing::TestWithParam<BudgetLength> {};

TEST_P(DeadlineOf, ATypedSearchIsTenTimeOutsAndFiveSecondsAway) {
    Sites sites = TestSites();
    sites.timeoutSeconds = GetParam().timeoutSeconds;
    FakeWindow fw(sites);
    const Clock::time_point start = Clock::time_point{} + 1h;
    Clock::time_point now = start;
    fw.form.budget.now = [&now] { return now; };
    fw.type("pa3xyz");
    now = start + GetParam().length - 1ns;
    EXPECT_FALSE(fw.form.budget.spent());
    now = start + GetParam().length;
    EXPECT_TRUE(fw.form.budget.spent());
}

INSTANTIATE_TEST_SUITE_P(TimeOuts, DeadlineOf, ::testing::Values(BudgetLength{1, 15s}, BudgetLength{15, 155s}),
                         [](const auto& info) { return "Timeout" + std::to_string(info.param.timeoutSeconds); });

TEST(Deadline, FetchesOfOthersGoThroughAsTheyAre) {
    // A search waits for the callbook when its deadline passes; a menu
    // command fetches meanwhile, and one runs in the callbook handler's
    // event pump. The handler's own fetch (the phone directory) is not
    // made.
    Endless e({"", false, false});
    Clock::time_point now{};
    e.form.budget.now = [&now] { return now; };
    e.type("pa3xyz");
    ASSERT_TRUE(SearchWaiting(e.w()));
    now += 20s;
    const Text news = "http://mervik.test/software/korvex/news.txt";
    const Text update = "http://mervik.test/software/korvex/korvexupd.txt";
    EXPECT_NO_THROW(e.form.Inet.OpenURL(news));
    e.loop.post([&] { e.form.Inet.OpenURL(update); });
    e.inet1.complete(CallbookPage(kJan));

    EXPECT_EQ(e.inet.opened, (Texts{news, update}));
    EXPECT_EQ(e.w().lblNaam2, "Jan de Vries");
    EXPECT_TRUE(SearchEnded(e.w()));
}

// What happens while a search waits for the callbook, on the test's clock:
// 'w' waits, 'o' opens a box before the user, 'c' closes one, 'a' is the
// callbook's answer, after which the chain asks the phone directory unless
// the budget (15 s) is spent.
struct BoxStep {
    char what;
    int seconds = 0;
};

struct BoxCase {
    const char* name;
    std::vector<BoxStep> steps;
    bool phoneAsked;
    friend void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }
};

class BoxesBeforeTheUser : public ::testing::TestWithParam<BoxCase> {};

TEST_P(BoxesBeforeTheUser, StandWithoutCountingAgainstTheDeadline) {
    Endless e({"", false, false});
    Clock::time_point now{};
    e.form.budget.now = [&now] { return now; };
    e.type("pa3xyz");
    ASSERT_TRUE(SearchWaiting(e.w()));
    for (const BoxStep& step : GetParam().steps) {
        switch (step.what) {
            case 'w':
                now += std::chrono::seconds(step.seconds);
                break;
            case 'o':
                e.form.budget.boxOpened();
                break;
            case 'c':
                e.form.budget.boxClosed();
                break;
            case 'a':
                e.inet1.complete(CallbookPage(kJan));
                break;
        }
    }
    EXPECT_TRUE(SearchEnded(e.w()));
    EXPECT_EQ(e.w().lblNaam2, "Jan de Vries");
    // The record has an e-mail address: the phone directory is the only
    // source the other instance asks.
    EXPECT_EQ(!e.inet.opened.empty(), GetParam().phoneAsked);
}

INSTANTIATE_TEST_SUITE_P(
    Timelines, BoxesBeforeTheUser,
    ::testing::Values(
        BoxCase{"NoBox", {{'w', 20}, {'a'}}, false},
        // Three minutes of the About text.
        BoxCase{"ABoxThatStoodLong", {{'w', 5}, {'o'}, {'w', 180}, {'c'}, {'w', 5}, {'a'}}, true},
        BoxCase{"TheAnswerComesWhileTheBoxStands", {{'o'}, {'w', 180}, {'a'}, {'c'}}, true},
        // A question of the save dialog in front of it.
        BoxCase{"BoxesInFrontOfEachOther",
                {{'o'}, {'w', 60}, {'o'}, {'w', 60}, {'c'}, {'w', 60}, {'c'}, {'w', 10}, {'a'}},
                true},
        BoxCase{"TheTimeBeforeAndAfterTheBoxCounts", {{'w', 8}, {'o'}, {'w', 180}, {'c'}, {'w', 8}, {'a'}}, false},
        BoxCase{"ABoxOpenedAfterTheDeadline", {{'w', 16}, {'o'}, {'w', 1}, {'a'}, {'c'}}, false},
        BoxCase{"AStrayCloseCountsNothing", {{'c'}, {'o'}, {'w', 30}, {'c'}, {'c'}, {'w', 14}, {'a'}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A budget opened while a box stands counts from the box's close on.
TEST(BoxesBeforeTheUser, ABudgetOpenedBehindABoxCountsFromItsClose) {
    Endless e({"", false, false});
    Clock::time_point now{};
    e.form.budget.now = [&now] { return now; };
    e.form.budget.boxOpened();
    now += 100s;
    e.type("pa3xyz");
    now += 100s;
    e.form.budget.boxClosed();
    now += 14s;
    e.inet1.complete(CallbookPage(kJan));
    EXPECT_TRUE(SearchEnded(e.w()));
    EXPECT_FALSE(e.inet.opened.empty());
}

}  // namespace
}  // namespace korvex
