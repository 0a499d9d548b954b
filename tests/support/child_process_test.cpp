// InChild: a child ends with its body, whatever the body does.
#include "tests/support/child_process.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <stdexcept>

namespace korvex::testing {
namespace {

struct Body {
    const char* name;
    std::function<int()> body;
    int status;
};

class ChildBody : public ::testing::TestWithParam<Body> {};

// A body that throws would otherwise go on in the child through the rest of
// this suite and end with the suite's own status.
TEST_P(ChildBody, EndsTheChildWithItsStatus) { EXPECT_EQ(InChild(GetParam().body), GetParam().status); }

INSTANTIATE_TEST_SUITE_P(Cases, ChildBody,
                         ::testing::Values(Body{"returns", [] { return 7; }, 7},
                                           Body{"throws_an_exception",
                                                []() -> int { throw std::runtime_error("in the child"); }, kChildThrew},
                                           Body{"throws_something_else", []() -> int { throw 42; }, kChildThrew},
                                           Body{"is_killed", []() -> int { return std::raise(SIGKILL); }, -1}),
                         [](const ::testing::TestParamInfo<Body>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvex::testing
