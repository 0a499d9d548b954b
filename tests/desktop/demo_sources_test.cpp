// Where the demo sources are looked for, and a simulator that fails.
#include "desktop/demo_sources.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/temp_directory.hpp"

namespace korvex {
namespace {

namespace fs = std::filesystem;
using testing::TempDirectory;

void Touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "#!/bin/sh\n";
    fs::permissions(file, fs::perms::owner_all);
}

struct Layout {
    const char* name;
    const char* program;    // the program's directory
    const char* simulator;  // where the simulator lies; "" for nowhere
};

class SimulatorFound : public ::testing::TestWithParam<Layout> {};

TEST_P(SimulatorFound, BesideTheProgramsDirectory) {
    const TempDirectory dir;
    fs::create_directories(dir / GetParam().program);
    Touch(dir / GetParam().simulator);
    EXPECT_EQ(FindSimulator(dir / GetParam().program), fs::canonical(dir / GetParam().simulator));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SimulatorFound,
    ::testing::Values(Layout{"Installed", "usr/bin", "usr/libexec/korvex/korvex-sources-simulator"},
                      Layout{"BuildTree", "build/bin", "build/tools/sources-simulator/korvex-sources-simulator"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimulatorNotFound, NamesWhereItWasLookedFor) {
    const TempDirectory dir;
    fs::create_directories(dir / "usr" / "bin");
    try {
        FindSimulator(dir / "usr" / "bin");
        FAIL() << "found";
    } catch (const DemoError& error) {
        const std::string text = error.what();
        EXPECT_EQ(text.rfind("de bronnensimulator is niet gevonden (gezocht: ", 0), 0u) << text;
        EXPECT_NE(text.find((dir / "usr" / "libexec" / "korvex" / "korvex-sources-simulator").string()),
                  std::string::npos)
            << text;
    }
}

// A simulator that others could have replaced is not started.
TEST(SimulatorNotStarted, WhenOthersCanChangeItsDirectory) {
    const TempDirectory dir;
    fs::create_directories(dir / "usr" / "bin");
    Touch(dir / "usr" / "libexec" / "korvex" / "korvex-sources-simulator");
    fs::permissions(dir / "usr" / "libexec", fs::perms::others_write, fs::perm_options::add);
    EXPECT_THROW(FindSimulator(dir / "usr" / "bin"), DemoError);
}

TEST(SimulatorNotStarted, WhenAnotherUserOwnsIt) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user takes root";
    const TempDirectory dir;
    fs::create_directories(dir / "usr" / "bin");
    const fs::path simulator = dir / "usr" / "libexec" / "korvex" / "korvex-sources-simulator";
    Touch(simulator);
    ASSERT_EQ(chown(simulator.c_str(), 65534, 65534), 0);
    EXPECT_THROW(FindSimulator(dir / "usr" / "bin"), DemoError);
}

TEST(DemoSources, ThatCannotStartOrTellNoSitesFail) {
    EXPECT_THROW(DemoSources("/nonexistent/korvex-sources-simulator"), DemoError);
    EXPECT_THROW(DemoSources("/bin/true"), DemoError);
}

}  // namespace
}  // namespace korvex
