// korvex.ini and return.txt are replaced whole: written to a temporary file
// beside them and renamed onto the name once written. A failure at any
// point leaves the old file; of symbolic links only the user's own are
// followed; permissions are kept.
#include "desktop/files.hpp"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <new>
#include <set>
#include <vector>

#include "desktop/desktop_services.hpp"
#include "desktop/profile_file.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/desktop_fakes.hpp"
#include "tests/support/failure_of.hpp"
#include "tests/support/process_status.hpp"

namespace korvex {
namespace {

namespace fs = std::filesystem;
using testing::AsAnOrdinaryUser;
using testing::FailureOf;
using testing::FakeDesktop;
using testing::FileBytes;
using testing::InChild;
using testing::OwnStatusBytes;
using testing::TempDirectory;
using testing::WriteBytes;

constexpr uid_t kAnotherUser = 4242;
const char* const kNeedsRoot = "a link of another user is made with lchown, which needs root";

void Replace(const fs::path& path, const std::string& bytes) {
    OutputFile file(path);
    file.Write(bytes);
    file.Close();
}

void Link(const fs::path& link, const fs::path& target) { fs::create_symlink(target, link); }

// Makes the link at path belong to another user (only root can).
void GiveAway(const fs::path& link) { EXPECT_EQ(lchown(link.c_str(), kAnotherUser, kAnotherUser), 0) << link; }

// Every name below directory, hidden ones included, relative to it.
std::set<std::string> Names(const fs::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        names.insert(entry.path().lexically_relative(directory).string());
    }
    return names;
}

struct Links {
    const char* name;
    bool ofAnotherUser;                  // needs root
    void (*setUp)(const fs::path& dir);  // the link dir/korvex.ini and what it leads to
    const char* written;                 // the file that then holds the new bytes
    std::vector<const char*> linksKept;  // still links, as they were
    std::vector<const char*> untouched;  // still hold "old"
    friend void PrintTo(const Links& l, std::ostream* os) { *os << l.name; }
};

class LinkAtTheName : public ::testing::TestWithParam<Links> {};

TEST_P(LinkAtTheName, IsFollowedOnlyWhenItIsTheUsersOwn) {
    const Links& c = GetParam();
    if (c.ofAnotherUser && geteuid() != 0) GTEST_SKIP() << kNeedsRoot;
    const TempDirectory dir;
    c.setUp(dir.path());
    Replace(dir / "korvex.ini", "new\n");
    EXPECT_EQ(FileBytes(dir / c.written), "new\n");
    EXPECT_FALSE(fs::is_symlink(dir / c.written));
    for (const char* link : c.linksKept) EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
    for (const char* file : c.untouched) EXPECT_EQ(FileBytes(dir / file), "old") << file;
    for (const std::string& name : Names(dir.path())) EXPECT_EQ(name.find(".korvex-"), std::string::npos) << name;
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkAtTheName,
                         ::testing::Values(
                             // A settings file kept elsewhere by a dotfiles manager.
                             Links{"OwnLinkIsFollowed",
                                   false,
                                   [](const fs::path& dir) {
                                       fs::create_directory(dir / "dotfiles");
                                       WriteBytes(dir / "dotfiles" / "korvex.ini", "old");
                                       Link(dir / "korvex.ini", dir / "dotfiles" / "korvex.ini");
                                   },
                                   "dotfiles/korvex.ini",
                                   {"korvex.ini"},
                                   {}},
                             Links{"OwnChainOfRelativeLinksIsFollowed",
                                   false,
                                   [](const fs::path& dir) {
                                       fs::create_directory(dir / "sub");
                                       WriteBytes(dir / "sub" / "b", "old");
                                       Link(dir / "sub" / "a", "b");
                                       Link(dir / "korvex.ini", "sub/a");
                                   },
                                   "sub/b",
                                   {"korvex.ini", "sub/a"},
                                   {}},
                             Links{"OwnDanglingLinkCreatesItsTarget",
                                   false,
                                   [](const fs::path& dir) {
                                       fs::create_directory(dir / "dotfiles");
                                       Link(dir / "korvex.ini", "dotfiles/korvex.ini");
                                   },
                                   "dotfiles/korvex.ini",
                                   {"korvex.ini"},
                                   {}},
                             // Planted in a directory others can write.
                             Links{"AnotherUsersLinkIsReplaced",
                                   true,
                                   [](const fs::path& dir) {
                                       WriteBytes(dir / "victim", "old");
                                       Link(dir / "korvex.ini", dir / "victim");
                                       GiveAway(dir / "korvex.ini");
                                   },
                                   "korvex.ini",
                                   {},
                                   {"victim"}},
                             Links{"AnotherUsersLinkBehindAnOwnOneIsReplaced",
                                   true,
                                   [](const fs::path& dir) {
                                       fs::create_directory(dir / "sub");
                                       WriteBytes(dir / "victim", "old");
                                       Link(dir / "sub" / "a", "../victim");
                                       GiveAway(dir / "sub" / "a");
                                       Link(dir / "korvex.ini", "sub/a");
                                   },
                                   "sub/a",
                                   {"korvex.ini"},
                                   {"victim"}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct OnTheWay {
    const char* name;
    void (*setUp)(const fs::path& dir);  // dir/their: another user's link to dir/victim
    const char* path;                    // what is written, below dir
    friend void PrintTo(const OnTheWay& w, std::ostream* os) { *os << w.name; }
};

class AnotherUsersDirectoryLink : public ::testing::TestWithParam<OnTheWay> {};

// A link of another user on the way to the settings file, behind the
// user's own link or in the path itself, is not followed: nothing is
// written into the directory it leads to, and the write fails.
TEST_P(AnotherUsersDirectoryLink, OnTheWayIsNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << kNeedsRoot;
    const TempDirectory dir;
    fs::create_directory(dir / "victim");
    Link(dir / "their", dir / "victim");
    GiveAway(dir / "their");
    GetParam().setUp(dir.path());
    const auto before = Names(dir / "victim");
    EXPECT_EQ(FailureOf([&] { Replace(dir / GetParam().path, "new"); }), kFileAccessError);
    WritePrivateProfileStringA("SCREENPOS", "LEFT", "375", (dir / GetParam().path).string());
    EXPECT_EQ(Names(dir / "victim"), before);
    EXPECT_TRUE(fs::is_symlink(dir / "their"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnotherUsersDirectoryLink,
    ::testing::Values(OnTheWay{"BehindTheUsersOwnLink",
                               [](const fs::path& dir) { Link(dir / "korvex.ini", "their/korvex.ini"); }, "korvex.ini"},
                      OnTheWay{"InThePath", [](const fs::path&) {}, "their/korvex.ini"},
                      OnTheWay{"DeeperInThePath",
                               [](const fs::path& dir) { fs::create_directory(dir / "victim" / "korvex"); },
                               "their/korvex/korvex.ini"}),
    [](const auto& info) { return std::string(info.param.name); });

// Root's links are the system's: an ordinary user's write follows them, on
// the way and at the name (/dev/stdout is one, /bin on a merged /usr
// another).
TEST(OwnLinks, RootsLinksAreFollowedAsTheSystemsOwn) {
    const TempDirectory dir;
    fs::permissions(dir.path(), fs::perms::all);
    fs::create_directory(dir / "real");
    fs::permissions(dir / "real", fs::perms::all);
    Link(dir / "system", "real");
    Link(dir / "real" / "korvex.ini", "../system/settings.ini");
    EXPECT_TRUE(AsAnOrdinaryUser([&] {
        Replace(dir / "system" / "korvex.ini", "new");
        return FileBytes(dir / "real" / "settings.ini") == "new" && fs::is_symlink(dir / "real" / "korvex.ini");
    }));
}

// The chain of own links is followed as far as the system would follow one
// path, and no further: a loop fails the write and changes nothing.
TEST(OwnLinks, AreFollowedAsFarAsTheSystemFollowsThem) {
    const TempDirectory dir;
    WriteBytes(dir / "end", "old");
    Link(dir / "link0", "end");
    for (int i = 1; i <= kMostLinksFollowed; ++i)
        Link(dir / ("link" + std::to_string(i)), "link" + std::to_string(i - 1));
    Replace(dir / ("link" + std::to_string(kMostLinksFollowed - 1)), "new");
    EXPECT_EQ(FileBytes(dir / "end"), "new");
    EXPECT_EQ(FailureOf([&] { Replace(dir / ("link" + std::to_string(kMostLinksFollowed)), "newer"); }),
              kFileAccessError);
    EXPECT_EQ(FileBytes(dir / "end"), "new");

    Link(dir / "a", "b");
    Link(dir / "b", "a");
    EXPECT_EQ(FailureOf([&] { Replace(dir / "a", "new"); }), kFileAccessError);
    EXPECT_TRUE(fs::is_symlink(dir / "a"));
    EXPECT_TRUE(fs::is_symlink(dir / "b"));
}

// What a planted link leads to is neither read into the settings file nor
// changed: the settings file starts anew.
TEST(OwnLinks, AnotherUsersLinkIsNotReadForTheSettings) {
    if (geteuid() != 0) GTEST_SKIP() << kNeedsRoot;
    const TempDirectory dir;
    WriteBytes(dir / "secret", "[SCREENPOS]\nLEFT=1\nkey=private\n");
    Link(dir / "korvex.ini", dir / "secret");
    GiveAway(dir / "korvex.ini");
    WritePrivateProfileStringA("SCREENPOS", "LEFT", "375", (dir / "korvex.ini").string());
    EXPECT_EQ(FileBytes(dir / "korvex.ini"), "[SCREENPOS]\nLEFT=375\n");
    EXPECT_FALSE(fs::is_symlink(dir / "korvex.ini"));
    EXPECT_EQ(FileBytes(dir / "secret"), "[SCREENPOS]\nLEFT=1\nkey=private\n");
}

// The position is stored in the file the user's link leads to, every other
// line of it kept.
TEST(OwnLinks, ASettingsFileKeptAsALinkKeepsItsLines) {
    FakeDesktop f;
    fs::create_directory(f.dir / "dotfiles");
    WriteBytes(f.dir / "dotfiles" / "korvex.ini",
               "; mijn\r\n[SCREENPOS]\r\nLEFT=1\r\nTOP=2\r\n[FOLLOW]\r\nENABLED=1\r\n");
    Link(f.desktop.places.settings, "dotfiles/korvex.ini");
    Initialisatie(f.desktop);
    EXPECT_EQ(f.window.left, 1);
    f.window.left = 375;
    f.window.top = 1500;
    Form_QueryUnload(f.desktop);
    EXPECT_TRUE(fs::is_symlink(f.desktop.places.settings));
    EXPECT_EQ(FileBytes(f.dir / "dotfiles" / "korvex.ini"),
              "; mijn\r\n[SCREENPOS]\r\nLEFT=375\r\nTOP=1500\r\n[FOLLOW]\r\nENABLED=1\r\n");
}

// The export writes no text from the web into what a planted link leads
// to; at unload the name is removed, whatever it holds, never a link's
// target.
TEST(ExportFile, APlantedLinkIsReplacedAndKillRemovesOnlyTheLink) {
    FakeDesktop f;
    WriteBytes(f.dir / "victim", "old");
    Link(f.desktop.places.exportFile, f.dir / "victim");
    if (geteuid() == 0) {
        GiveAway(f.desktop.places.exportFile);
        f.w().lblNaam2 = "<script>";
        mnuKladblok_Click(f.desktop);
        EXPECT_FALSE(fs::is_symlink(f.desktop.places.exportFile));
        EXPECT_EQ(FileBytes(f.desktop.places.exportFile), "<script>\r\n\r\n\r\n\r\n\r\n\r\n");
        EXPECT_EQ(FileBytes(f.dir / "victim"), "old");
        fs::remove(f.desktop.places.exportFile);
        Link(f.desktop.places.exportFile, f.dir / "victim");
    }
    Form_Unload(f.desktop);
    EXPECT_FALSE(fs::exists(fs::symlink_status(f.desktop.places.exportFile)));
    EXPECT_EQ(FileBytes(f.dir / "victim"), "old");
}

struct Mode {
    const char* name;
    std::optional<mode_t> old;  // nothing: no file yet
    bool ofAnotherUser;         // the old file (needs root)
    mode_t umask;
    mode_t expected;
    friend void PrintTo(const Mode& m, std::ostream* os) { *os << m.name; }
};

class Permissions : public ::testing::TestWithParam<Mode> {};

// The permissions of the user's own old file, less any set-id or sticky
// bit; those of a new file for one of anyone else (planted world-writable
// or set-user-id where root writes).
TEST_P(Permissions, AreThoseOfTheUsersOwnOldFileOr0644LessTheUmask) {
    const Mode& c = GetParam();
    if (c.ofAnotherUser && geteuid() != 0)
        GTEST_SKIP() << "a file of another user is made with chown, which needs root";
    const TempDirectory dir;
    if (c.old) {
        WriteBytes(dir / "return.txt", "old");
        ASSERT_EQ(chmod((dir / "return.txt").c_str(), *c.old), 0);
    }
    if (c.ofAnotherUser) {
        ASSERT_EQ(chown((dir / "return.txt").c_str(), kAnotherUser, kAnotherUser), 0);
    }
    const mode_t before = umask(c.umask);
    Replace(dir / "return.txt", "new");
    umask(before);
    struct stat written {};
    ASSERT_EQ(stat((dir / "return.txt").c_str(), &written), 0);
    EXPECT_EQ(written.st_mode & 07777, c.expected);
    EXPECT_EQ(written.st_uid, geteuid());
    EXPECT_EQ(FileBytes(dir / "return.txt"), "new");
}

INSTANTIATE_TEST_SUITE_P(Cases, Permissions,
                         ::testing::Values(Mode{"NewFile", std::nullopt, false, 022, 0644},
                                           Mode{"NewFileUnderAPrivateUmask", std::nullopt, false, 077, 0600},
                                           Mode{"NewFileIsNeverGroupWritable", std::nullopt, false, 002, 0644},
                                           Mode{"OldPrivateFileStaysPrivate", 0600, false, 022, 0600},
                                           Mode{"OldSharedFileStaysShared", 0664, false, 077, 0664},
                                           Mode{"OldFileKeepsItsOwnBits", 0640, false, 0, 0640},
                                           Mode{"OldFileKeepsNoSetIdOrStickyBit", 07750, false, 022, 0750},
                                           Mode{"AnotherUsersWorldWritableFile", 0666, true, 022, 0644},
                                           Mode{"AnotherUsersSetUserIdFile", 04777, true, 077, 0600}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file made read-only is not written, as it was not when written in
// place (as nobody: root's rights go beyond the permission bits).
TEST(Permissions, AReadOnlyFileStays) {
    const TempDirectory dir;
    fs::permissions(dir.path(), fs::perms::all);
    EXPECT_TRUE(AsAnOrdinaryUser([&] {
        WriteBytes(dir / "korvex.ini", "old");
        fs::permissions(dir / "korvex.ini", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        WritePrivateProfileStringA("SCREENPOS", "LEFT", "375", (dir / "korvex.ini").string());
        return FailureOf([&] { Replace(dir / "korvex.ini", "new"); }) == kFileAccessError &&
               FileBytes(dir / "korvex.ini") == "old" && Names(dir.path()) == std::set<std::string>{"korvex.ini"};
    }));
}

// A write that fails, at its Write or at its Close, or a file never closed,
// leaves the old file and no temporary file. Write fails here through a
// file size limit (in a child, which ignores SIGXFSZ), Close through a
// directory at the name.
TEST(FailedWrite, LeavesTheOldFileAndNoTemporary) {
    const TempDirectory dir;
    WriteBytes(dir / "korvex.ini", "[SCREENPOS]\nLEFT=375\nTOP=1500\n");
    const int status = InChild([&] {
        const rlimit limit{64, 64};
        signal(SIGXFSZ, SIG_IGN);
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        WritePrivateProfileStringA("SCREENPOS", "LEFT", std::string(100, '7'), (dir / "korvex.ini").string());
        return FailureOf([&] { Replace(dir / "korvex.ini", std::string(100, 'x')); }) == kFileAccessError ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(FileBytes(dir / "korvex.ini"), "[SCREENPOS]\nLEFT=375\nTOP=1500\n");

    {
        OutputFile neverClosed(dir / "korvex.ini");
        neverClosed.Write("cut off");
    }
    EXPECT_EQ(FileBytes(dir / "korvex.ini"), "[SCREENPOS]\nLEFT=375\nTOP=1500\n");

    fs::create_directory(dir / "return.txt");
    OutputFile file(dir / "return.txt");
    file.Write("new");
    EXPECT_EQ(FailureOf([&] { file.Close(); }), kFileAccessError);
    EXPECT_TRUE(fs::is_directory(dir / "return.txt"));
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"korvex.ini", "return.txt"}));
}

// Memory that runs out while the old settings are read (a huge file at the
// name) leaves no descriptor open.
TEST(OldFile, MemoryThatRunsOutWhileItIsReadLeavesNoDescriptorOpen) {
#ifdef KORVEX_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit allows";
#endif
    const TempDirectory dir;
    fs::resize_file((WriteBytes(dir / "korvex.ini", ""), dir / "korvex.ini"), std::uintmax_t{1} << 30);
    const auto openDescriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    const int status = InChild([&] {
        const WritePlace place = PlaceToWrite(dir / "korvex.ini");
        const auto before = openDescriptors();
        const rlimit limit{OwnStatusBytes("VmSize:") + (64 << 20), RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &limit) != 0) return 2;
        try {
            ReadOldFile(place);
            return 3;
        } catch (const std::bad_alloc&) {
        }
        return openDescriptors() == before ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << "2: no limit on memory; 3: the file was read whole; 1: a descriptor was left open";
}

// The exit status of a child that could not mount a disk of its own.
constexpr int kNoDiskOfItsOwn = 77;

// Runs body in a child with a tmpfs of a few KiB on directory, in a mount
// namespace of its own (the mount goes with the child). The child ends 0
// when every expectation in it held; what failed is printed there.
int OnASmallDisk(const fs::path& directory, const std::function<void()>& body) {
    return InChild([&] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("korvex-test", directory.c_str(), "tmpfs", 0, "size=16k,mode=0700") != 0) {
            return kNoDiskOfItsOwn;
        }
        body();
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
}

void FillTheDisk(const fs::path& filler) {
    const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::string block(4096, '\0');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    close(fd);
}

struct FullDisk {
    const char* name;
    std::optional<std::string> settings;  // the files before; nothing: none there
    std::optional<std::string> exported;
    double left, top;  // where the next start puts the window
    friend void PrintTo(const FullDisk& d, std::ostream* os) { *os << d.name; }
};

class OnAFullDisk : public ::testing::TestWithParam<FullDisk> {};

// Closing and exporting on a full disk leave the files as they were (a
// missing one missing, not empty), and the next start finds the stored
// position. Once there is room again, both are written.
TEST_P(OnAFullDisk, TheOldFilesStayWhole) {
    const FullDisk& c = GetParam();
    FakeDesktop f;
    const int status = OnASmallDisk(f.dir.path(), [&] {
        std::set<std::string> names{"filler"};
        if (c.settings) {
            WriteBytes(f.desktop.places.settings, *c.settings);
            names.insert("korvex.ini");
        }
        if (c.exported) {
            WriteBytes(f.desktop.places.exportFile, *c.exported);
            names.insert("return.txt");
        }
        FillTheDisk(f.dir / "filler");
        Initialisatie(f.desktop);
        f.window.left = 3000;
        f.window.top = 4500;
        Form_QueryUnload(f.desktop);
        f.w().lblNaam2 = "J. Jansen";
        mnuKladblok_Click(f.desktop);

        EXPECT_EQ(FileBytes(f.desktop.places.settings), c.settings);
        EXPECT_EQ(FileBytes(f.desktop.places.exportFile), c.exported);
        EXPECT_EQ(Names(f.dir.path()), names) << "no temporary file is left";
        ASSERT_EQ(f.fake.dialogs.shown.size(), 1u);
        EXPECT_NE(f.fake.dialogs.shown[0].prompt.find("kan niet worden geschreven"), std::string::npos);
        EXPECT_TRUE(f.editor.opened.empty());
        Initialisatie(f.desktop);
        EXPECT_EQ(f.window.left, c.left);
        EXPECT_EQ(f.window.top, c.top);

        fs::remove(f.dir / "filler");
        f.window.left = 3000;
        Form_QueryUnload(f.desktop);
        mnuKladblok_Click(f.desktop);
        EXPECT_EQ(FileBytes(f.desktop.places.exportFile), "J. Jansen\r\n\r\n\r\n\r\n\r\n\r\n");
        Initialisatie(f.desktop);
        EXPECT_EQ(f.window.left, 3000);
        EXPECT_EQ(f.window.top, c.top);
    });
    if (status == kNoDiskOfItsOwn) {
        GTEST_SKIP() << "no tmpfs of its own could be mounted: that takes root with CAP_SYS_ADMIN (unshare -m)";
    }
    EXPECT_EQ(status, 0) << "what failed in the child is printed above";
}

INSTANTIATE_TEST_SUITE_P(Cases, OnAFullDisk,
                         ::testing::Values(FullDisk{"BothFilesThere",
                                                    "; mijn posities\n[SCREENPOS]\nLEFT=375\nTOP=1500\n[FOLLOW]\n"
                                                    "ENABLED=1\nADDRESS=127.0.0.1:2237\n",
                                                    "Oud\r\n\r\n\r\n\r\n\r\n\r\n", 375, 1500},
                                           FullDisk{"NeitherFileThere", std::nullopt, std::nullopt, 250, 250}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvex
