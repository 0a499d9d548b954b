// The step failure rule.
//
// A procedure under the rule is written as numbered steps, one statement
// each. A step that raises StepFailure is abandoned and the procedure goes on
// with its next step:
//
//   STEP(x = expression);   an assignment works out its whole value before it
//                           stores, so a failure stores nothing and x keeps
//                           its former value;
//   STEP(Procedure(f));     a call whose failure is dropped; what the callee
//                           did before it failed stays done;
//   if (HELD(condition))    a test that counts as having held when evaluating
//                           it fails, so the steps it guards run and its
//                           else branch does not;
//   while (HELD(condition)) a loop test, likewise: a failing test runs the
//                           body.
//
// A condition that joins comparisons uses Or(...) / And(...), which take
// every comparison already evaluated: a failure in any of them fails the
// whole test, also where the first would have decided it.
//
// STEP returns whether the statement completed; the failure number itself is
// never read under the rule.
#pragma once

#include "text.hpp"

namespace korvex {

template <class Statement>
bool step(Statement&& statement) {
    try {
        statement();
        return true;
    } catch (const StepFailure&) {
        return false;
    }
}

template <class Condition>
bool held(Condition&& condition) {
    try {
        return static_cast<bool>(condition());
    } catch (const StepFailure&) {
        return true;
    }
}

template <class... Conditions>
bool Or(Conditions... conditions) {
    return (static_cast<bool>(conditions) || ...);
}

template <class... Conditions>
bool And(Conditions... conditions) {
    return (static_cast<bool>(conditions) && ...);
}

}  // namespace korvex

#define STEP(...) ::korvex::step([&]() -> void { __VA_ARGS__; })
#define HELD(...) ::korvex::held([&]() -> bool { return static_cast<bool>(__VA_ARGS__); })
