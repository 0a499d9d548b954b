// The display record's change notification: an observer is told of each
// change for as long as its subscription lives, and never after, whichever
// goes first, the subscription or what it observes.
#include "engine/weergave.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace korvex {
namespace {

// One kind of thing that can be observed: made on the heap, so that a test
// can let it go before its subscriptions; observed by counting what is
// told; changed so that it tells.
struct Observable {
    const char* name;
    std::function<std::shared_ptr<void>()> make;
    std::function<Subscription(void* observed, int& told)> observe;
    std::function<void(void* observed, int change)> change;
    friend void PrintTo(const Observable& o, std::ostream* os) { *os << o.name; }
};

template <class F>
Observable Of(const char* name, std::function<void(F&, int)> change) {
    return {
        name, [] { return std::make_shared<F>(); },
        [](void* observed, int& told) { return static_cast<F*>(observed)->observe([&told](auto&&...) { ++told; }); },
        [change](void* observed, int n) { change(*static_cast<F*>(observed), n); }};
}

const Observable kObservables[] = {
    Of<Field<Text>>("TextField", [](Field<Text>& f, int n) { f = "waarde " + std::to_string(n); }),
    Of<Field<bool>>("FlagField", [](Field<bool>& f, int n) { f = n % 2 == 1; }),
    {"TextBox", [] { return std::make_shared<TextBox>(6); },
     [](void* observed, int& told) {
         return static_cast<TextBox*>(observed)->observe([&told](const Text&) { ++told; });
     },
     [](void* observed, int n) { *static_cast<TextBox*>(observed) = "PA" + std::to_string(n); }},
    Of<Signal>("Signal", [](Signal& s, int) { s(); }),
};

class Observed : public ::testing::TestWithParam<Observable> {
protected:
    const Observable& o = GetParam();
    std::shared_ptr<void> observed = o.make();
    int next = 1;
    void change() { o.change(observed.get(), next++); }
};

TEST_P(Observed, IsToldWhileTheSubscriptionLivesAndNotAfter) {
    int told = 0, toldToMoved = 0;
    {
        const Subscription subscription = o.observe(observed.get(), told);
        change();
        EXPECT_EQ(told, 1);
    }
    change();
    EXPECT_EQ(told, 1) << "told after its subscription went";

    Subscription moved;
    {
        Subscription first = o.observe(observed.get(), toldToMoved);
        moved = std::move(first);
    }
    change();
    EXPECT_EQ(toldToMoved, 1) << "a subscription moved on keeps telling";
    moved.cancel();
    change();
    EXPECT_EQ(toldToMoved, 1);
}

TEST_P(Observed, ASubscriptionMayOutliveWhatItObserves) {
    int told = 0;
    Subscription subscription = o.observe(observed.get(), told);
    change();
    observed.reset();
    subscription.cancel();
    EXPECT_EQ(told, 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Observed, ::testing::ValuesIn(kObservables),
                         [](const auto& info) { return std::string(info.param.name); });

// Observers that come and go while a change is told: one that goes is not
// told of it any more, one that comes is told from the next change on.
TEST(Observers, ComeAndGoWhileAChangeIsTold) {
    Field<int> field;
    std::vector<const char*> told;
    Subscription second, third, late;
    Subscription first = field.observe([&](int value) {
        told.push_back("first");
        if (value == 1) {
            second.cancel();
            late = field.observe([&](int) { told.push_back("late"); });
        }
        if (value == 2) first.cancel();  // itself
    });
    second = field.observe([&](int) { told.push_back("second"); });
    third = field.observe([&](int) { told.push_back("third"); });

    field = 1;
    EXPECT_EQ(told, (std::vector<const char*>{"first", "third"}));
    told.clear();
    field = 2;
    EXPECT_EQ(told, (std::vector<const char*>{"first", "third", "late"}));
    told.clear();
    field = 3;
    EXPECT_EQ(told, (std::vector<const char*>{"third", "late"}));
}

}  // namespace
}  // namespace korvex
