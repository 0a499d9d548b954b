// The settle rule on a clock of its own.
#include <gtest/gtest.h>

#include "follow/settle_rule.hpp"

namespace korvex::follow {
namespace {

using namespace std::chrono_literals;
using Settled = SettleRule::Settled;
using Due = std::vector<Settled>;

// Feeds a SettleRule with times of the tests' own making and checks which DX calls it gives out,
// and when, after 1500 ms without a change. Heard reports a sender's call, Due takes out what has
// settled by the given time, Closed and ForgetSilent drop senders and Alive keeps them. Nothing
// sleeps, since times are offsets from a t0 read once per test. Due hands a call over once, so the
// order of calls in a test matters.
struct RuleTest : ::testing::Test {
    SettleRule rule{1500ms};
    SettleRule::Clock::time_point t0 = SettleRule::Clock::now();
    SettleRule::Clock::time_point at(std::chrono::milliseconds ms) const { return t0 + ms; }
};

TEST_F(RuleTest, OnlyTheWholeTypedCallSettles) {
    const char* keys[] = {"P", "PA", "PA3", "PA3X", "PA3XY", "PA3XYZ"};
    std::chrono::milliseconds t = 0ms;
    for (const char* dx : keys) {
        rule.Heard("WSJT-X", dx, at(t));
        EXPECT_EQ(rule.Due(at(t + 1499ms)), Due{}) << dx;  // the next key comes before it settles
        t += 200ms;
    }
    // The loop steps t once past the last key: six keys at 0 to 1000 ms leave t at 1200, so last
    // is 1000 and the call settles at 2500.
    const auto last = at(t - 200ms);
    EXPECT_EQ(rule.NextDue(), last + 1500ms);
    EXPECT_EQ(rule.Due(last + 1499ms), Due{});
    EXPECT_EQ(rule.Due(last + 1500ms), (Due{{"WSJT-X", "PA3XYZ"}}));
    EXPECT_EQ(rule.Due(last + 10s), Due{});  // given once
    EXPECT_EQ(rule.NextDue(), std::nullopt);
}

TEST_F(RuleTest, TheSameCallSentAgainIsNoChange) {
    rule.Heard("WSJT-X", "PA3XYZ", at(0ms));
    rule.Heard("WSJT-X", "PA3XYZ", at(1000ms));  // a change of frequency
    // Counted from the first report at 0; had the repeat at 1000 restarted the wait, nothing would
    // be due before 2500.
    EXPECT_EQ(rule.Due(at(1500ms)), (Due{{"WSJT-X", "PA3XYZ"}}));
    rule.Heard("WSJT-X", "PA3XYZ", at(2000ms));  // transmitting
    EXPECT_EQ(rule.Due(at(9000ms)), Due{});
}

TEST_F(RuleTest, ACallChangedAndBackSettlesFromItsLastChange) {
    rule.Heard("WSJT-X", "PA3XYZ", at(0ms));
    rule.Heard("WSJT-X", "PA3XY", at(500ms));
    rule.Heard("WSJT-X", "PA3XYZ", at(700ms));
    EXPECT_EQ(rule.Due(at(2199ms)), Due{});
    EXPECT_EQ(rule.Due(at(2200ms)), (Due{{"WSJT-X", "PA3XYZ"}}));
}

TEST_F(RuleTest, ANoneDxCallSettlesAsNone) {
    rule.Heard("WSJT-X", "", at(0ms));
    rule.Heard("WSJT-X", "", at(10ms));
    EXPECT_EQ(rule.Due(at(1500ms)), (Due{{"WSJT-X", ""}}));
}

TEST_F(RuleTest, EachSenderSettlesOnItsOwnInTheOrderTheySettle) {
    rule.Heard("WSJT-X", "PA3XY", at(0ms));
    rule.Heard("JTDX", "PE1AL", at(100ms));
    rule.Heard("JTDX", "PE1ALI", at(200ms));
    rule.Heard("WSJT-X", "PA3XYZ", at(300ms));
    // JTDX settles at 200 + 1500 = 1700 and WSJT-X at 300 + 1500 = 1800.
    EXPECT_EQ(rule.Due(at(1699ms)), Due{});
    EXPECT_EQ(rule.Due(at(1800ms)), (Due{{"JTDX", "PE1ALI"}, {"WSJT-X", "PA3XYZ"}}));
    EXPECT_EQ(rule.Senders(), (std::vector<std::string>{"WSJT-X", "JTDX"}));
}

TEST_F(RuleTest, ASenderThatClosesIsForgottenWithWhatHadNotSettled) {
    rule.Heard("WSJT-X", "PA3XYZ", at(0ms));
    rule.Closed("WSJT-X");
    EXPECT_EQ(rule.Due(at(5s)), Due{});
    EXPECT_TRUE(rule.Senders().empty());
    rule.Heard("WSJT-X", "PA3XYZ", at(6s));  // started again: its first DX call is a change
    EXPECT_EQ(rule.Due(at(7500ms)), (Due{{"WSJT-X", "PA3XYZ"}}));
}

TEST_F(RuleTest, AHeartbeatKeepsASenderAndSilentOnesAreForgotten) {
    rule.Alive("JTDX", at(0ms));
    rule.Heard("WSJT-X", "PA3XYZ", at(0ms));
    rule.Alive("JTDX", at(50s));
    // Silence of exactly 60 s is enough to be forgotten; JTDX was heard from 10 s ago.
    EXPECT_TRUE(rule.ForgetSilent(at(60s), 60s));
    EXPECT_EQ(rule.Senders(), std::vector<std::string>{"JTDX"});
    EXPECT_FALSE(rule.ForgetSilent(at(61s), 60s));
}

TEST(SettleRuleBound, MadeUpSendersPushOutTheOneHeardFromLongestAgo) {
    SettleRule rule(1500ms, 3);
    const auto t0 = SettleRule::Clock::now();
    rule.Heard("WSJT-X", "PA3XYZ", t0);
    for (int i = 0; i < 1000; ++i) rule.Heard("flood" + std::to_string(i), "DL1ABC", t0 + std::chrono::milliseconds(i));
    EXPECT_EQ(rule.Senders().size(), 3u);
    // 1 + 1000 senders with room for 3 leave 998 pushed out, WSJT-X among them.
    EXPECT_EQ(rule.pushedOut(), 998u);
    rule.Heard("WSJT-X", "PE1ALI", t0 + 2s);
    // WSJT-X settles last, at 3500 ms, behind flood senders that were due before 2500.
    EXPECT_EQ(rule.Due(t0 + 4s).back(), (Settled{"WSJT-X", "PE1ALI"}));
}

}  // namespace
}  // namespace korvex::follow
