// The records kept while following: the last searched call signs for an
// hour, and the record of each search of a form under the call sign typed.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "engine/chain.hpp"
#include "follow/found_records.hpp"
#include "tests/support/fakes.hpp"
#include "tests/support/fixture_pages.hpp"

namespace korvex::follow {
namespace {

using namespace std::chrono_literals;
using testing::CallbookPage;
using testing::FakeWindow;

// Checks how long found records stay available and under which call sign a search's record is
// kept. The first test passes its own times to FoundRecords, so an hour goes by without waiting.
// The second runs whole searches through a fake window: a call sign is typed, the loop pumped, one
// callbook page answered, and the record then looked up in SearchRecords.
DisplayTexts Named(const char* name) {
    DisplayTexts r;
    r.lblNaam2 = name;
    return r;
}

TEST(FoundRecords, KeepsTheLastCallSignsForAnHour) {
    FoundRecords records;
    const auto t0 = FoundRecords::Clock::now();
    // One more than fits, each a second after the last, so PA0 is the oldest when the bound is
    // passed.
    for (std::size_t i = 0; i < FoundRecords::kMost + 1; ++i) {
        records.keep("PA" + std::to_string(i), Named("n"), t0 + std::chrono::seconds(i));
    }
    EXPECT_EQ(records.size(), FoundRecords::kMost);
    EXPECT_EQ(records.find("PA0", t0 + 300s), nullptr);  // the first pushed out
    ASSERT_NE(records.find("PA1", t0 + 300s), nullptr);
    records.keep("PA1", Named("newer"), t0 + 400s);  // in place of the one before
    EXPECT_EQ(records.find("PA1", t0 + 400s)->lblNaam2, "newer");
    EXPECT_EQ(records.size(), FoundRecords::kMost);
    EXPECT_NE(records.find("PA2", t0 + 2s + 1h - 1ms), nullptr);
    EXPECT_EQ(records.find("PA2", t0 + 2s + 1h), nullptr);  // an hour old
    // The hour counts from the newer record at 400 s; counted from the first one at 1 s, PA1 would
    // be gone by now.
    EXPECT_NE(records.find("PA1", t0 + 400s + 59min), nullptr);
}

struct Searching {
    FakeWindow window;
    std::vector<Text> ended;
    // Declared after window and ended, which it uses, so that both exist before it and outlive it.
    SearchRecords records{window.form, [this](const Text& call) { ended.push_back(call); }};

    void search(const Text& call, const testing::Entry& callbook) {
        TypeCallSign(window.form, call);
        for (int turn = 0; turn < 20; ++turn) {
            window.loop.pump();
            if (window.form.searching() && !window.inet1.executed.empty() && !answered_) {
                answered_ = true;
                window.inet1.complete(CallbookPage(callbook));
            }
        }
        answered_ = false;
        // Left in place, the old request would let the next search be answered before it made its
        // own.
        window.inet1.executed.clear();
    }

private:
    bool answered_ = false;
};

TEST(SearchRecords, KeepsEachSearchUnderTheCallSignTyped) {
    Searching s;
    s.search("pa3xyz", {"Jan de Vries", "Kerkstraat 1", "1234AB X", "NL", "12"});
    EXPECT_EQ(s.ended, std::vector<Text>{"PA3XYZ"});
    ASSERT_NE(s.records.find("PA3XYZ"), nullptr);
    EXPECT_EQ(s.records.find("PA3XYZ")->lblNaam2, "Jan de Vries");
    s.search("PA1AB", {"Piet Puk", "Dorpsweg 2", "5678CD Y", "NL", "3"});
    EXPECT_EQ(s.records.find("PA1AB")->lblNaam2, "Piet Puk");
    EXPECT_EQ(s.records.find("PA3XYZ")->lblNaam2, "Jan de Vries");  // kept when the next was searched
    EXPECT_EQ(s.records.find("PA9ZZZ"), nullptr);
}

}  // namespace
}  // namespace korvex::follow
