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
//
// Memory that cannot be had (std::bad_alloc, or std::length_error for a text
// that cannot grow) is a failure like any other: a page too large for what
// is left fails the step that works on it, never the program.
#pragma once

#include <new>
#include <stdexcept>
#include <utility>

#include "engine/text.hpp"

namespace korvex {

namespace detail {

// What f() gives, or `failed` when it raises StepFailure or cannot get
// memory.
template <class F, class R>
R OrOnFailure(F&& f, R failed) {
    try {
        return f();
    } catch (const StepFailure&) {
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return failed;
}

}  // namespace detail

template <class Statement>
bool Step(Statement&& statement) {
    return detail::OrOnFailure(
        [&] {
            statement();
            return true;
        },
        false);
}

template <class Condition>
bool Held(Condition&& condition) {
    return detail::OrOnFailure([&] { return static_cast<bool>(condition()); }, true);
}

// Runs a handler that has no failure rule of its own (a key press, a change
// of the search box, a timer tick, a task posted to the event loop): its
// first failure ends the handler, as a failure ends one step under the rule,
// and never the program. Returns whether the handler ran to its end.
template <class Handler>
bool RunToFirstFailure(Handler&& handler) {
    return Step(std::forward<Handler>(handler));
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

#define STEP(...) ::korvex::Step([&]() -> void { __VA_ARGS__; })
#define HELD(...) ::korvex::Held([&]() -> bool { return static_cast<bool>(__VA_ARGS__); })
