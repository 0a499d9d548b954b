// The window program's command line as it is read before Qt starts.
#include "desktop/window_arguments.hpp"

#include <gtest/gtest.h>

namespace korvex {
namespace {

using Arguments = std::vector<std::string>;

// Runs two tables of command lines, one test per row. A Read row goes through ReadWindowArguments,
// which must set the three flags, drop Qt's own options and keep the rest in following. A Display
// row goes through DisplayNamed, which weighs three environment strings together with the
// arguments. The tables share no state.
struct Read {
    // Becomes part of the test's name, so it must be unique in its table and hold only characters
    // GoogleTest allows there.
    const char* name;
    Arguments arguments;
    bool help, version, demo;
    // Compared as a whole vector, so the order counts too.
    Arguments following;
    friend void PrintTo(const Read& r, std::ostream* os) { *os << r.name; }
};

class WindowCommandLine : public ::testing::TestWithParam<Read> {};

TEST_P(WindowCommandLine, TakesKorvexsOptionsAndPassesQtsOver) {
    const Read& r = GetParam();
    const WindowArguments read = ReadWindowArguments(r.arguments);
    EXPECT_EQ(read.help, r.help);
    EXPECT_EQ(read.version, r.version);
    EXPECT_EQ(read.demo, r.demo);
    EXPECT_EQ(read.following, r.following);
}

// In QtsOptionsWithTheirValues, offscreen and :91 go with the option before them, while -reverse
// takes no value. If -reverse swallowed the next argument, --display would vanish and :91 would be
// left in following.
INSTANTIATE_TEST_SUITE_P(
    Lines, WindowCommandLine,
    ::testing::Values(
        Read{"Nothing", {}, false, false, false, {}}, Read{"Help", {"--help"}, true, false, false, {}},
        Read{"ShortHelp", {"-h"}, true, false, false, {}}, Read{"Version", {"--version"}, false, true, false, {}},
        Read{"DemoAndFollowing",
             {"--demo", "--follow", "2237", "--settle", "2"},
             false,
             false,
             true,
             {"--follow", "2237", "--settle", "2"}},
        Read{"QtsOptionsWithTheirValues",
             {"-platform", "offscreen", "--style=fusion", "-reverse", "--display", ":91", "--demo"},
             false,
             false,
             true,
             {}},
        Read{"AValueOfFollowIsNoOption", {"--follow", "-platform"}, false, false, false, {"--follow", "-platform"}},
        Read{"WhatIsNeitherKorvexsNorQtsIsKept",
             {"--folow", "2237", "-platformx"},
             false,
             false,
             false,
             {"--folow", "2237", "-platformx"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct Display {
    const char* name;
    DisplayEnvironment environment;
    Arguments arguments;
    bool named;
    friend void PrintTo(const Display& d, std::ostream* os) { *os << d.name; }
};

class WindowDisplay : public ::testing::TestWithParam<Display> {};

TEST_P(WindowDisplay, IsNamedByTheEnvironmentOrTheCommandLine) {
    EXPECT_EQ(DisplayNamed(GetParam().environment, GetParam().arguments), GetParam().named);
}

// One non-empty environment string is enough, and so is -platform or --display among the
// arguments. The None row has arguments as well, to show that --follow names no display.
INSTANTIATE_TEST_SUITE_P(Cases, WindowDisplay,
                         ::testing::Values(Display{"None", {"", "", ""}, {"--follow", "70000"}, false},
                                           Display{"X11", {":0", "", ""}, {}, true},
                                           Display{"Wayland", {"", "wayland-0", ""}, {}, true},
                                           Display{"QtsPlatform", {"", "", "offscreen"}, {}, true},
                                           Display{"PlatformGiven", {"", "", ""}, {"-platform", "offscreen"}, true},
                                           Display{"DisplayGiven", {"", "", ""}, {"--display=:91"}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvex
