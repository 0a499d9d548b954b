// The settle rule on a clock of its own.
#include <gtest/gtest.h>

#include "follow/settle_rule.hpp"

namespace korvex::follow {
namespace {

using namespace std::chrono_literals;
using Settled = SettleRule::Settled;
using Due = std::vector<Settled>;

// Checks when a DX call that a program reports counts as settled, which is once it has stayed the
// same for 1500 ms. The tests report calls with heard, signs of life with alive and endings with
// closed, then ask due what has settled. Each call takes its time as an offset from t0, so nothing
// waits on a real clock. The last two tests bound the number of senders and check who has to go
// when more turn up.
struct RuleTest : ::testing::Test {
    SettleRule rule{1500ms};
    SettleRule::Clock::time_point t0 = SettleRule::Clock::now();
    SettleRule::Clock::time_point at(std::chrono::milliseconds ms) const { return t0 + ms; }
};

TEST_F(RuleTest, OnlyTheWholeTypedCallSettles) {
    const char* keys[] = {"P", "PA", "PA3", "PA3X", "PA3XY", "PA3XYZ"};
    std::chrono::milliseconds t = 0ms;
    for (const char* dx : keys) {
        rule.heard("WSJT-X", dx, at(t));
        // This asks about a time later than the next key, so the rule must go by the times it is
        // given and not assume that they only rise.
        EXPECT_EQ(rule.due(at(t + 1499ms)), Due{}) << dx;  // the next key comes before it settles
        t += 200ms;
    }
    // The loop ends with t at 1200 ms, while the last key came at 1000 ms; the call settles at
    // 2500 ms.
    const auto last = at(t - 200ms);
    EXPECT_EQ(rule.nextDue(), last + 1500ms);
    EXPECT_EQ(rule.due(last + 1499ms), Due{});
    EXPECT_EQ(rule.due(last + 1500ms), (Due{{"WSJT-X", "PA3XYZ"}}));
    EXPECT_EQ(rule.due(last + 10s), Due{});  // given once
    EXPECT_EQ(rule.nextDue(), std::nullopt);
}

TEST_F(RuleTest, TheSameCallSentAgainIsNoChange) {
    rule.heard("WSJT-X", "PA3XYZ", at(0ms));
    rule.heard("WSJT-X", "PA3XYZ", at(1000ms));  // a change of frequency
    // Had the repeat at 1000 ms counted as a change, nothing would be due before 2500 ms.
    EXPECT_EQ(rule.due(at(1500ms)), (Due{{"WSJT-X", "PA3XYZ"}}));
    rule.heard("WSJT-X", "PA3XYZ", at(2000ms));  // transmitting
    EXPECT_EQ(rule.due(at(9000ms)), Due{});
}

TEST_F(RuleTest, ACallChangedAndBackSettlesFromItsLastChange) {
    rule.heard("WSJT-X", "PA3XYZ", at(0ms));
    rule.heard("WSJT-X", "PA3XY", at(500ms));
    rule.heard("WSJT-X", "PA3XYZ", at(700ms));
    EXPECT_EQ(rule.due(at(2199ms)), Due{});
    EXPECT_EQ(rule.due(at(2200ms)), (Due{{"WSJT-X", "PA3XYZ"}}));
}

TEST_F(RuleTest, ANoneDxCallSettlesAsNone) {
    // An empty call is a value like others: the first one from a sender is a change, and the
    // second does not start the wait again.
    rule.heard("WSJT-X", "", at(0ms));
    rule.heard("WSJT-X", "", at(10ms));
    EXPECT_EQ(rule.due(at(1500ms)), (Due{{"WSJT-X", ""}}));
}

TEST_F(RuleTest, EachSenderSettlesOnItsOwnInTheOrderTheySettle) {
    rule.heard("WSJT-X", "PA3XY", at(0ms));
    rule.heard("JTDX", "PE1AL", at(100ms));
    rule.heard("JTDX", "PE1ALI", at(200ms));
    rule.heard("WSJT-X", "PA3XYZ", at(300ms));
    EXPECT_EQ(rule.due(at(1699ms)), Due{});
    // JTDX settles at 200 + 1500 = 1700 ms and WSJT-X at 1800 ms, so JTDX comes first although
    // WSJT-X was heard first. The list of senders keeps the order in which they were first heard.
    EXPECT_EQ(rule.due(at(1800ms)), (Due{{"JTDX", "PE1ALI"}, {"WSJT-X", "PA3XYZ"}}));
    EXPECT_EQ(rule.senders(), (std::vector<std::string>{"WSJT-X", "JTDX"}));
}

TEST_F(RuleTest, ASenderThatClosesIsForgottenWithWhatHadNotSettled) {
    rule.heard("WSJT-X", "PA3XYZ", at(0ms));
    rule.closed("WSJT-X");
    EXPECT_EQ(rule.due(at(5s)), Due{});
    EXPECT_TRUE(rule.senders().empty());
    rule.heard("WSJT-X", "PA3XYZ", at(6s));  // started again: its first DX call is a change
    EXPECT_EQ(rule.due(at(7500ms)), (Due{{"WSJT-X", "PA3XYZ"}}));
}

TEST_F(RuleTest, AHeartbeatKeepsASenderAndSilentOnesAreForgotten) {
    rule.alive("JTDX", at(0ms));
    rule.heard("WSJT-X", "PA3XYZ", at(0ms));
    rule.alive("JTDX", at(50s));
    // WSJT-X has been silent for exactly 60 s, which is enough to be forgotten; JTDX was last
    // heard 10 s ago. The result tells whether a sender was dropped.
    EXPECT_TRUE(rule.forgetSilent(at(60s), 60s));
    EXPECT_EQ(rule.senders(), std::vector<std::string>{"JTDX"});
    EXPECT_FALSE(rule.forgetSilent(at(61s), 60s));
}

TEST(SettleRuleBound, MadeUpSendersPushOutTheOneHeardFromLongestAgo) {
    SettleRule rule(1500ms, 3);
    const auto t0 = SettleRule::Clock::now();
    rule.heard("WSJT-X", "PA3XYZ", t0);
    for (int i = 0; i < 1000; ++i) rule.heard("flood" + std::to_string(i), "DL1ABC", t0 + std::chrono::milliseconds(i));
    EXPECT_EQ(rule.senders().size(), 3u);
    // 1001 senders came by and 3 may stay, which leaves 998 pushed out.
    EXPECT_EQ(rule.pushedOut(), 998u);
    rule.heard("WSJT-X", "PE1ALI", t0 + 2s);
    EXPECT_EQ(rule.due(t0 + 4s).back(), (Settled{"WSJT-X", "PE1ALI"}));
}

// A flood of 1,000 rotating ids that each send once pushes out none of the
// senders that keep talking; among those, the one silent longest goes
// first once only talkers are left.
TEST(SettleRuleBound, ASenderThatKeepsTalkingIsNotPushedOutByAFlood) {
    SettleRule rule(1500ms, 4);
    const auto t0 = SettleRule::Clock::now();
    for (const char* id : {"WSJT-X", "JTDX"}) {
        // Two messages each, which sets these two apart from the flood, whose ids send once.
        rule.alive(id, t0);
        rule.heard(id, "PA3XYZ", t0 + 1ms);
    }
    for (int i = 0; i < 1000; ++i) rule.alive("flood" + std::to_string(i), t0 + 1s + std::chrono::milliseconds(i));
    const std::vector<std::string> kept = rule.senders();
    EXPECT_EQ(kept, (std::vector<std::string>{"WSJT-X", "JTDX", "flood998", "flood999"}));
    EXPECT_EQ(rule.pushedOut(), 998u);
    rule.heard("JTDX", "PE1ALI", t0 + 3s);
    rule.alive("flood998", t0 + 3s);  // heard again: a talker too
    rule.alive("flood999", t0 + 3s);
    rule.alive("MSHV", t0 + 4s);  // pushes out the talker silent longest: WSJT-X
    EXPECT_EQ(rule.senders(), (std::vector<std::string>{"JTDX", "flood998", "flood999", "MSHV"}));
    // The call of WSJT-X had its time at 1501 ms, but due was not asked before WSJT-X was pushed
    // out, so it went with its sender.
    EXPECT_EQ(rule.due(t0 + 5s), (Due{{"JTDX", "PE1ALI"}}));
}

}  // namespace
}  // namespace korvex::follow
