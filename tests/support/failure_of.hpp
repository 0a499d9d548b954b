// The failure number a call raises.
#pragma once

#include <functional>

#include "engine/text.hpp"

namespace korvex::testing {

// The number of the StepFailure that f raises; 0 when it raises none.
inline int FailureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const StepFailure& failure) {
        return failure.number();
    }
    return 0;
}

}  // namespace korvex::testing
