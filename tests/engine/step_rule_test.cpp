#include "engine/step_rule.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <vector>

#include "headless/headless_event_loop.hpp"

namespace korvex {
namespace {

// Each test writes a small procedure under the rule and checks which of its
// steps ran.

TEST(StepRule, FailingAssignmentStoresNothing) {
    Text value = "old";
    Number position = 7;
    EXPECT_FALSE(STEP(value = Mid("page", 0, 3)));
    EXPECT_FALSE(STEP(position = Find(0, "page", "a")));
    EXPECT_EQ(value, "old");
    EXPECT_EQ(position, 7);
    EXPECT_TRUE(STEP(value = Mid("page", 2, 2)));
    EXPECT_EQ(value, "ag");
}

TEST(StepRule, FailingIfTestRunsItsGuardedStepsAndSkipsElse) {
    std::vector<int> ran;
    Number unset;
    if (HELD(Find(unset, "abc", "b") > 0)) {  // unset local reads 0: Find fails
        ran.push_back(1);
    } else {
        ran.push_back(2);
    }
    ran.push_back(3);
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
}

TEST(StepRule, FailingElseIfTestRunsItsBranchOnly) {
    std::vector<int> ran;
    if (HELD(false)) {
        ran.push_back(1);
    } else if (HELD(Mid("x", 1, -1) == "")) {
        ran.push_back(2);
    } else {
        ran.push_back(3);
    }
    EXPECT_EQ(ran, (std::vector<int>{2}));
}

TEST(StepRule, FailingLoopTestRunsTheBody) {
    int passes = 0;
    bool failNext = true;
    // The test fails once (runs the body), then holds false (ends the loop).
    while (HELD(failNext ? (failNext = false, Left("x", -1) == "") : false)) ++passes;
    EXPECT_EQ(passes, 1);
}

TEST(StepRule, JoinedConditionsEvaluateEveryPart) {
    int evaluated = 0;
    auto count = [&](bool b) {
        ++evaluated;
        return b;
    };
    EXPECT_TRUE(HELD(Or(count(true), count(false))));
    EXPECT_FALSE(HELD(And(count(false), count(true))));
    EXPECT_EQ(evaluated, 4);
    // A failing part fails the whole test, which then counts as held, even
    // where the other part alone would have decided it the other way.
    EXPECT_TRUE(HELD(And(false, Find(0, "a", "a") == 1)));
}

// Memory that cannot be had fails a step like the rule's own failure does;
// anything else is no failure of a step and goes on to the caller.
struct Thrower {
    const char* name;
    std::function<void()> raise;
    bool isStepFailure;
    friend void PrintTo(const Thrower& t, std::ostream* os) { *os << t.name; }
};

class Failures : public ::testing::TestWithParam<Thrower> {};

TEST_P(Failures, FailAStepAndHoldATestAndEndAHandler) {
    const Thrower& t = GetParam();
    if (!t.isStepFailure) {
        EXPECT_ANY_THROW(STEP(t.raise()));
        EXPECT_ANY_THROW(HELD((t.raise(), false)));
        return;
    }
    Text value = "old";
    EXPECT_FALSE(STEP(value = (t.raise(), Text("new"))));
    EXPECT_EQ(value, "old");
    EXPECT_TRUE(HELD((t.raise(), false)));
    EXPECT_FALSE(RunToFirstFailure(t.raise));
    EXPECT_TRUE(RunToFirstFailure([] {}));
}

TEST_P(Failures, EndOnlyTheirOwnTaskOrTickOnTheHeadlessLoop) {
    if (!GetParam().isStepFailure) return;
    HeadlessEventLoop loop;
    bool second = false;
    int ticks = 0;
    loop.post(GetParam().raise);
    loop.post([&] { second = true; });
    auto timer = loop.createTimer(1, [&] {
        ++ticks;
        GetParam().raise();
    });
    timer->start();
    EXPECT_TRUE(
        loop.runUntil([&] { return second && ticks >= 2; }, HeadlessEventLoop::Clock::now() + std::chrono::seconds(5)));
}

INSTANTIATE_TEST_SUITE_P(Kinds, Failures,
                         ::testing::Values(Thrower{"StepFailure", [] { throw StepFailure(kInvalidArgument); }, true},
                                           Thrower{"BadAlloc", [] { throw std::bad_alloc(); }, true},
                                           Thrower{"LengthError", [] { Text().reserve(Text().max_size() + 1); }, true},
                                           Thrower{"OtherException",
                                                   [] { throw std::logic_error("a fault of the program"); }, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StepRule, UnsetLocalsReadAsZeroAndEmpty) {
    Number position;
    Text text;
    EXPECT_TRUE(position == 0);
    EXPECT_TRUE(text == "");
}

}  // namespace
}  // namespace korvex
