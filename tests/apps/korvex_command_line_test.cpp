// The window program's command line, answered without a display: the
// usage, the version and a wrong argument (which Qt would abort on, as it
// finds no display to open).
#include <gtest/gtest.h>

#include <string>

#include "tests/support/command.hpp"

namespace korvex {
namespace {

using testing::Command;
using testing::Ran;

struct Line {
    const char* name;
    const char* arguments;
    int status;
    const char* begins;  // what the output (standard output and error) begins with
    friend void PrintTo(const Line& l, std::ostream* os) { *os << l.name; }
};

class WithoutADisplay : public ::testing::TestWithParam<Line> {};

TEST_P(WithoutADisplay, KorvexAnswers) {
    const Line& line = GetParam();
    const Ran ran = Command(std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ") + KORVEX_EXE + " " +
                            line.arguments + " </dev/null");
    EXPECT_EQ(ran.status, line.status) << ran.output;
    EXPECT_EQ(ran.output.rfind(line.begins, 0), 0u) << ran.output;
    // A wrong argument is followed by the usage.
    if (line.status != 0) {
        EXPECT_NE(ran.output.find("\nGebruik: korvex "), std::string::npos) << ran.output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, WithoutADisplay,
    ::testing::Values(Line{"Help", "--help", 0, "Gebruik: korvex [--demo]"},
                      Line{"ShortHelp", "-h", 0, "Gebruik: korvex [--demo]"},
                      Line{"HelpAmongQtsOptions", "-platform xcb --help", 0, "Gebruik: korvex [--demo]"},
                      Line{"Version", "--version", 0, "korvex 1.0.22\n"},
                      Line{"AWrongPort", "--follow 70000", 2, "korvex: --follow verwacht [ADRES:]POORT"},
                      Line{"AWrongSettleTime", "--follow 2237 --settle 61", 2,
                           "korvex: --settle verwacht een aantal seconden van 0 tot 60: 61\n"},
                      Line{"AnUnknownArgument", "--demo --folow 2237", 2, "korvex: onbekend argument: --folow\n"},
                      Line{"AControlInTheArgument", "\"$(printf 'x\\033[2J')\"", 2,
                           "korvex: onbekend argument: x\\x1B[2J\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WithoutADisplay, TheVersionIsTheToolsToo) {
    const Ran window = Command(std::string(KORVEX_EXE) + " --version");
    const Ran tool = Command(std::string(KORVEX_LOOKUP_EXE) + " --version");
    EXPECT_EQ(window.output, "korvex 1.0.22\n");
    EXPECT_EQ(tool.output, "korvex-lookup 1.0.22\n");
}

}  // namespace
}  // namespace korvex
