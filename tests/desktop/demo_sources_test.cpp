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

// Makes an executable stub of a shell script, with its parent directories. The permissions are
// replaced rather than added to, so the owner alone can read, write and run the file whatever the
// umask was. The tests for refusal depend on that: they start from an acceptable file and spoil
// one thing.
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
    // The expected path is made canonical because the temporary directory may itself be reached
    // through a symbolic link, and the comparison is of exact paths.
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
        // rfind with position 0 can match only at the start, so this checks the prefix of the
        // message.
        EXPECT_EQ(text.rfind("de bronnensimulator is niet gevonden (gezocht: ", 0), 0u) << text;
        EXPECT_NE(text.find((dir / "usr" / "libexec" / "korvex" / "korvex-sources-simulator").string()),
                  std::string::npos)
            << text;
    }
}

// A simulator that others than root and the user could have replaced or
// changed is not started: anything on its real path, and any directory a
// link on the way lies in, that a group or others may write. The message
// names what others can change.
struct Changeable {
    const char* name;
    void (*lay)(const fs::path& dir);  // lays out dir/usr with the simulator
    const char* refused;               // what the message names, below dir
    friend void PrintTo(const Changeable& c, std::ostream* os) { *os << c.name; }
};

const char* const kInstalled = "usr/libexec/korvex/korvex-sources-simulator";

void AddWrite(const fs::path& path, fs::perms who) { fs::permissions(path, who, fs::perm_options::add); }

class SimulatorNotStarted : public ::testing::TestWithParam<Changeable> {};

TEST_P(SimulatorNotStarted, WhenOthersCanChangeItsPath) {
    const TempDirectory dir;
    fs::create_directories(dir / "usr" / "bin");
    GetParam().lay(dir.path());
    try {
        FindSimulator(dir / "usr" / "bin");
        FAIL() << "started";
    } catch (const DemoError& error) {
        const std::string text = error.what();
        EXPECT_EQ(text, "de bronnensimulator " + (dir / kInstalled).string() +
                            " wordt niet gestart: " + (dir / GetParam().refused).string() +
                            " kan worden gewijzigd door anderen dan root en de eigenaar");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SimulatorNotStarted,
    ::testing::Values(Changeable{"ADirectoryOthersCanWrite",
                                 [](const fs::path& dir) {
                                     Touch(dir / kInstalled);
                                     AddWrite(dir / "usr" / "libexec", fs::perms::others_write);
                                 },
                                 "usr/libexec"},
                      Changeable{"ADirectoryItsGroupCanWrite",
                                 [](const fs::path& dir) {
                                     Touch(dir / kInstalled);
                                     AddWrite(dir / "usr" / "libexec" / "korvex", fs::perms::group_write);
                                 },
                                 "usr/libexec/korvex"},
                      Changeable{"TheFileItsGroupCanWrite",
                                 [](const fs::path& dir) {
                                     Touch(dir / kInstalled);
                                     AddWrite(dir / kInstalled, fs::perms::group_write);
                                 },
                                 kInstalled},
                      // A link to any program, sound as that may be, in a directory
                      // that others could have put it in.
                      Changeable{"ALinkInADirectoryItsGroupCanWrite",
                                 [](const fs::path& dir) {
                                     fs::create_directories(dir / "usr" / "libexec" / "korvex");
                                     fs::create_symlink("/bin/true", dir / kInstalled);
                                     AddWrite(dir / "usr" / "libexec" / "korvex", fs::perms::group_write);
                                 },
                                 "usr/libexec/korvex"},
                      Changeable{"ALinkToADirectoryOthersCanWrite",
                                 [](const fs::path& dir) {
                                     Touch(dir / "shared" / "korvex-sources-simulator");
                                     AddWrite(dir / "shared", fs::perms::others_write);
                                     fs::create_directories(dir / "usr" / "libexec");
                                     fs::create_directory_symlink("../../shared", dir / "usr" / "libexec" / "korvex");
                                 },
                                 "shared"}),
    [](const auto& info) { return std::string(info.param.name); });

// Others may write a directory with the sticky bit (as /tmp), but not
// replace what the user has in it; a link of the user's leads to the real
// path.
TEST(SimulatorFound, ThroughAStickyDirectoryAndTheUsersLinks) {
    const TempDirectory dir;
    fs::create_directories(dir / "sticky" / "usr" / "bin");
    fs::permissions(dir / "sticky", fs::perms::all | fs::perms::sticky_bit);
    Touch(dir / "sticky" / "real" / "korvex-sources-simulator");
    fs::create_directories(dir / "sticky" / "usr" / "libexec");
    fs::create_directory_symlink(dir / "sticky" / "real", dir / "sticky" / "usr" / "libexec" / "korvex");
    EXPECT_EQ(FindSimulator(dir / "sticky" / "usr" / "bin"),
              fs::canonical(dir / "sticky" / "real" / "korvex-sources-simulator"));
}

TEST(SimulatorNotStarted, WhenAnotherUserOwnsIt) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user takes root";
    const TempDirectory dir;
    fs::create_directories(dir / "usr" / "bin");
    const fs::path simulator = dir / "usr" / "libexec" / "korvex" / "korvex-sources-simulator";
    Touch(simulator);
    // Without the change of owner the throw below would prove nothing, so the test stops here if
    // it fails.
    ASSERT_EQ(chown(simulator.c_str(), 65534, 65534), 0);
    EXPECT_THROW(FindSimulator(dir / "usr" / "bin"), DemoError);
}

TEST(DemoSources, ThatCannotStartOrTellNoSitesFail) {
    // The first path cannot be started at all; the second starts but ends at once without printing
    // anything.
    EXPECT_THROW(DemoSources("/nonexistent/korvex-sources-simulator"), DemoError);
    EXPECT_THROW(DemoSources("/bin/true"), DemoError);
}

// A simulator that ends before it gives its address (as when the dynamic
// loader misses a library) is named with the reason it wrote, which goes
// on to standard error as well.
TEST(DemoSources, ThatEndAtOnceAreNamedWithTheirReason) {
    const TempDirectory dir;
    const fs::path simulator = dir / "korvex-sources-simulator";
    std::ofstream(simulator) << "#!/bin/sh\n"
                                "echo \"$0: error while loading shared libraries: libcpp-httplib.so.0.11: cannot open "
                                "shared object file: No such file or directory\" >&2\n"
                                "exit 127\n";
    fs::permissions(simulator, fs::perms::owner_all);
    const std::string reason = simulator.string() +
                               ": error while loading shared libraries: libcpp-httplib.so.0.11: cannot open shared "
                               "object file: No such file or directory";
    ::testing::internal::CaptureStderr();
    try {
        DemoSources sources(simulator);
        FAIL() << "started";
    } catch (const DemoError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "de bronnensimulator " + simulator.string() + " gaf geen adres: " + reason);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), reason + "\n");
}

}  // namespace
}  // namespace korvex
