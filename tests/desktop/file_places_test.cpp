// Where the files live: beside a program whose directory can be written,
// in the user's own directories otherwise.
#include "desktop/file_places.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/child_process.hpp"
#include "tests/support/desktop_fakes.hpp"

namespace korvex {
namespace {

namespace fs = std::filesystem;
using testing::AsAnOrdinaryUser;
using testing::TempDirectory;
using testing::WriteBytes;

struct Choice {
    const char* name;
    bool writable;
    UserDirectories user;
    FilePlaces places;
    friend void PrintTo(const Choice& c, std::ostream* os) { *os << c.name; }
};

class Places : public ::testing::TestWithParam<Choice> {};

TEST_P(Places, FollowTheProgramDirectoryAndTheUser) {
    const Choice& c = GetParam();
    const FilePlaces places = ChooseFilePlaces("/opt/korvex", c.writable, c.user);
    EXPECT_EQ(places.settings, c.places.settings);
    EXPECT_EQ(places.exportFile, c.places.exportFile);
    EXPECT_EQ(places.sites, c.places.sites);
}

const FilePlaces kBeside{"/opt/korvex/korvex.ini", "/opt/korvex/return.txt", "/opt/korvex/sites.ini"};
const FilePlaces kInHome{"/home/pa3xyz/.config/korvex/korvex.ini", "/home/pa3xyz/.cache/korvex/return.txt",
                         "/home/pa3xyz/.config/korvex/sites.ini"};

INSTANTIATE_TEST_SUITE_P(
    Cases, Places,
    ::testing::Values(Choice{"WritableDirectory", true, {"/home/pa3xyz", "/xdg/config", "/xdg/cache"}, kBeside},
                      Choice{"ReadOnlyDirectory", false, {"/home/pa3xyz", "", ""}, kInHome},
                      Choice{"ReadOnlyWithXdgDirectories",
                             false,
                             {"/home/pa3xyz", "/xdg/config", "/xdg/cache"},
                             {"/xdg/config/korvex/korvex.ini", "/xdg/cache/korvex/return.txt",
                              "/xdg/config/korvex/sites.ini"}},
                      Choice{"RelativeXdgDirectoriesAreIgnored", false, {"/home/pa3xyz", "config", "cache"}, kInHome},
                      Choice{"NoHomeKeepsTheProgramDirectory", false, {"", "", ""}, kBeside}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WritableDirectory, IsOneTheUserMayCreateFilesIn) {
    const TempDirectory dir;
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::create_directory(dir / "open");
    fs::permissions(dir / "open", fs::perms::all);
    fs::create_directory(dir / "installed");
    fs::permissions(dir / "installed", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    WriteBytes(dir / "plain", "");

    EXPECT_TRUE(IsWritableDirectory(dir.path()));
    EXPECT_FALSE(IsWritableDirectory(dir / "missing"));
    EXPECT_FALSE(IsWritableDirectory(dir / "plain"));
    EXPECT_TRUE(AsAnOrdinaryUser([&] { return IsWritableDirectory(dir / "open"); }));
    EXPECT_FALSE(AsAnOrdinaryUser([&] { return IsWritableDirectory(dir / "installed"); }));
}

// A copy that runs from a directory it was installed to keeps its files in
// the user's directories, also when it could write its own directory (as
// root can); any other copy keeps them beside itself when it can.
TEST(BesideTheProgram, OnlyACopyThatIsNotInstalledWhereItCanWrite) {
    const TempDirectory dir;
    fs::create_directories(dir / "usr" / "bin");
    fs::create_directories(dir / "build");
    fs::create_directory_symlink(dir / "usr" / "bin", dir / "bin");
    const std::vector<fs::path> installed{dir / "usr" / "local" / "bin", dir / "usr" / "bin"};

    EXPECT_TRUE(KeepsFilesBeside(dir / "build", installed));
    EXPECT_TRUE(KeepsFilesBeside(dir / "build", {}));
    EXPECT_FALSE(KeepsFilesBeside(dir / "usr" / "bin", installed));
    // However the path names the installed directory.
    EXPECT_FALSE(KeepsFilesBeside(dir / "bin", installed));
    EXPECT_FALSE(KeepsFilesBeside(dir / "usr" / "bin" / "", installed));
    EXPECT_FALSE(KeepsFilesBeside(dir / "build" / ".." / "usr" / "bin", installed));
    EXPECT_FALSE(KeepsFilesBeside(dir / "usr" / "bin", {dir / "bin"}));
    EXPECT_TRUE(KeepsFilesBeside(dir / "usr" / "bin", {dir / "usr" / "local" / "bin"}));

    // A copy that is not installed, in a directory its user cannot write.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(dir / "build", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    EXPECT_FALSE(AsAnOrdinaryUser([&] { return KeepsFilesBeside(dir / "build", installed); }));
}

TEST(BesideTheProgram, AnInstalledCopyRunByRootStillUsesTheUsersDirectories) {
    const TempDirectory dir;
    const UserDirectories root{"/root", "", ""};
    ASSERT_TRUE(IsWritableDirectory(dir.path()));
    const FilePlaces places = ChooseFilePlaces(dir.path(), KeepsFilesBeside(dir.path(), {dir.path()}), root);
    EXPECT_EQ(places.settings, "/root/.config/korvex/korvex.ini");
    EXPECT_EQ(places.exportFile, "/root/.cache/korvex/return.txt");
    EXPECT_EQ(places.sites, "/root/.config/korvex/sites.ini");
}

// The directories the program was built to be installed to: that of its
// install prefix and that of the Debian package.
TEST(BesideTheProgram, InstalledDirectoriesAreThoseOfTheBuild) {
    const std::vector<fs::path> installed = InstalledProgramDirectories();
    EXPECT_NE(std::find(installed.begin(), installed.end(), fs::path(KORVEX_TEST_INSTALL_BINDIR)), installed.end());
    EXPECT_NE(std::find(installed.begin(), installed.end(), fs::path("/usr/bin")), installed.end());
    // The build tree is none of them.
    EXPECT_TRUE(KeepsFilesBeside(ProgramDirectory(), installed));
}

// An empty file, with the directories it lies in.
void Put(const fs::path& file) {
    fs::create_directories(file.parent_path());
    WriteBytes(file, "");
}

// A copy installed with any prefix (cmake --install --prefix ~/.local)
// counts as installed: PREFIX/bin beside the copyright that every install
// puts into PREFIX/share/doc.
struct Prefix {
    const char* name;
    const char* program;    // the program's directory below the prefix
    const char* installed;  // a file the install left; "" for none
    bool isInstall;
    friend void PrintTo(const Prefix& p, std::ostream* os) { *os << p.name; }
};

class InstallPrefix : public ::testing::TestWithParam<Prefix> {};

TEST_P(InstallPrefix, IsToldByTheFilesUnderShare) {
    const Prefix& p = GetParam();
    const TempDirectory dir;
    const fs::path prefix = dir / ".local";
    fs::create_directories(prefix / p.program);
    if (*p.installed != '\0') Put(prefix / p.installed);
    const fs::path program = prefix / p.program;
    ASSERT_TRUE(IsWritableDirectory(program));
    EXPECT_EQ(InstallPrefixOf(program), p.isInstall ? std::optional(prefix) : std::nullopt);
    EXPECT_EQ(KeepsFilesBeside(program, {}), !p.isInstall);
    const FilePlaces places = ChooseFilePlaces(program, KeepsFilesBeside(program, {}), {"/home/pa3xyz", "", ""});
    EXPECT_EQ(places.sites, p.isInstall ? kInHome.sites : program / "sites.ini");
}

INSTANTIATE_TEST_SUITE_P(Layouts, InstallPrefix,
                         ::testing::Values(Prefix{"TheWindowsPackage", "bin", "share/doc/korvex/copyright", true},
                                           Prefix{"TheToolsPackage", "bin", "share/doc/korvex-lookup/copyright", true},
                                           Prefix{"NamedWithASlash", "bin/", "share/doc/korvex/copyright", true},
                                           Prefix{"NotInBin", "tools", "share/doc/korvex/copyright", false},
                                           Prefix{"ADocDirectoryWithoutCopyright", "bin", "share/doc/korvex/README",
                                                  false},
                                           Prefix{"AnotherProgramsFiles", "bin", "share/doc/klog/copyright", false},
                                           Prefix{"NothingUnderShare", "bin", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The example the first run names: the window's package's, else the
// tool's, and none for a copy that is not installed.
TEST(ExampleSitesFile, IsThatOfAnInstall) {
    const TempDirectory dir;
    fs::create_directories(dir / "bin");
    EXPECT_EQ(ExampleSitesFile(dir / "bin"), std::nullopt);
    Put(dir / "share" / "doc" / "korvex-lookup" / "copyright");
    EXPECT_EQ(ExampleSitesFile(dir / "bin"), std::nullopt);
    Put(dir / "share" / "doc" / "korvex-lookup" / "examples" / "sites.ini");
    EXPECT_EQ(ExampleSitesFile(dir / "bin"), dir / "share" / "doc" / "korvex-lookup" / "examples" / "sites.ini");
    Put(dir / "share" / "doc" / "korvex" / "examples" / "sites.ini");
    EXPECT_EQ(ExampleSitesFile(dir / "bin"), dir / "share" / "doc" / "korvex" / "examples" / "sites.ini");
    fs::create_directories(dir / "build" / "bin");
    Put(dir / "build" / "share" / "doc" / "korvex" / "examples" / "sites.ini");
    EXPECT_EQ(ExampleSitesFile(dir / "build" / "bin"), std::nullopt);
}

TEST(ProgramDirectory, HoldsTheRunningProgram) { EXPECT_TRUE(fs::exists(ProgramDirectory() / "desktop_tests")); }

}  // namespace
}  // namespace korvex
