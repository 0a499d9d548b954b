// The file writer on paths of every shape: where the bytes land, what is
// refused and why, and that nothing but the file itself is left behind.
#include "files/file_writer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "files/file_error.hpp"
#include "tests/support/temp_directory.hpp"

namespace korvex {
namespace {

namespace fs = std::filesystem;
using testing::TempDirectory;

void WriteBytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every name below directory, hidden ones included, relative to it.
std::set<std::string> Names(const fs::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        names.insert(entry.path().lexically_relative(directory).string());
    }
    return names;
}

// The errno of the FileError that writing bytes to path raises; 0 when it
// raises none.
int Replace(const fs::path& path, const std::string& bytes, const WriteRules& rules = {}) {
    try {
        FileWriter file(path, rules);
        file.write(bytes);
        file.commit();
    } catch (const FileError& failure) {
        return failure.error();
    }
    return 0;
}

// A directory holding a file "file" ("old"), a directory "sub" and a link
// "up" to the directory itself.
class Paths : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes(dir / "file", "old");
        fs::create_directory(dir / "sub");
        fs::create_directory_symlink(".", dir / "up");
    }
    const TempDirectory dir;
};

struct Refused {
    const char* name;
    const char* path;  // below the directory
    int error;
    friend void PrintTo(const Refused& r, std::ostream* os) { *os << r.name; }
};

class PathThatNamesNoFile : public Paths, public ::testing::WithParamInterface<Refused> {};

TEST_P(PathThatNamesNoFile, IsRefusedAndChangesNothing) {
    const auto before = Names(dir.path());
    EXPECT_EQ(Replace(dir.path().string() + "/" + GetParam().path, "new"), GetParam().error)
        << std::strerror(GetParam().error);
    EXPECT_EQ(Names(dir.path()), before);
    EXPECT_EQ(Bytes(dir / "file"), "old");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PathThatNamesNoFile,
    ::testing::Values(Refused{"TrailingSlash", "sub/", EISDIR}, Refused{"TrailingDot", "sub/.", EISDIR},
                      Refused{"TrailingDotDot", "sub/..", EISDIR}, Refused{"FileWithASlash", "file/", ENOTDIR},
                      Refused{"FileAsADirectory", "file/x", ENOTDIR}, Refused{"MissingDirectory", "missing/x", ENOENT},
                      Refused{"MissingDirectoryBehindALink", "up/missing/x", ENOENT}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Paths, AnEmptyPathIsNoFile) { EXPECT_EQ(Replace("", "new"), ENOENT); }

struct Reached {
    const char* name;
    const char* path;     // below the directory
    const char* written;  // the file that then holds the new bytes
    friend void PrintTo(const Reached& r, std::ostream* os) { *os << r.name; }
};

class PathToAFile : public Paths, public ::testing::WithParamInterface<Reached> {};

// The bytes land in the file the path names, and the temporary file beside
// it is gone.
TEST_P(PathToAFile, IsWrittenWhereThePathLeads) {
    auto expected = Names(dir.path());
    expected.insert(GetParam().written);
    EXPECT_EQ(Replace(dir.path().string() + "/" + GetParam().path, "new"), 0);
    EXPECT_EQ(Bytes(dir / GetParam().written), "new");
    EXPECT_EQ(Names(dir.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PathToAFile,
                         ::testing::Values(Reached{"TheFile", "file", "file"}, Reached{"ANewFile", "new", "new"},
                                           Reached{"DotsOnTheWay", "sub/.././/sub/./new", "sub/new"},
                                           Reached{"ThroughADirectoryLink", "up/up/sub/new", "sub/new"},
                                           Reached{"DotDotBehindALink", "up/sub/../file", "file"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A relative path starts in the working directory.
TEST_F(Paths, ARelativePathStartsInTheWorkingDirectory) {
    const fs::path before = fs::current_path();
    fs::current_path(dir / "sub");
    const int error = Replace("../file", "new");
    fs::current_path(before);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(Bytes(dir / "file"), "new");
}

// The longest name a directory takes still gets a temporary file of its
// own beside it, its name cut.
TEST_F(Paths, TheLongestNameIsReplacedToo) {
    const std::string name(NAME_MAX, 'n');
    WriteBytes(dir / name, "old");
    FileWriter file(dir / name, {});
    const auto names = Names(dir.path());
    ASSERT_EQ(names.size(), 5u);
    const std::string temporary = "." + name.substr(0, NAME_MAX - 15) + ".korvex-";
    EXPECT_EQ(names.lower_bound(temporary)->rfind(temporary, 0), 0u);
    file.write("new");
    file.commit();
    EXPECT_EQ(Bytes(dir / name), "new");
    EXPECT_EQ(Names(dir.path()).size(), 4u);
}

// While a file is written, the one name beside it is ".NAME.korvex-" and
// six letters or digits; a writer never committed takes it away again.
TEST_F(Paths, TheTemporaryFileIsHiddenBesideTheFileAndGoesWithTheWriter) {
    {
        FileWriter file(dir / "sub" / "korvex.ini", {});
        file.write("new");
        const auto names = Names(dir / "sub");
        ASSERT_EQ(names.size(), 1u);
        const std::string temporary = *names.begin();
        EXPECT_EQ(temporary.rfind(".korvex.ini.korvex-", 0), 0u) << temporary;
        ASSERT_EQ(temporary.size(), std::string(".korvex.ini.korvex-").size() + 6) << temporary;
        for (const char c : temporary.substr(temporary.size() - 6)) EXPECT_TRUE(std::isalnum(c)) << temporary;
    }
    EXPECT_EQ(Names(dir / "sub"), std::set<std::string>{});
}

// Directories missing on the way are made for their owner only.
TEST_F(Paths, MissingDirectoriesAreMadeForTheirOwnerOnly) {
    const mode_t before = umask(0);
    const int error = Replace(dir / "a" / "b" / "korvex.ini", "new", {.makeDirectories = true});
    umask(before);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(Bytes(dir / "a" / "b" / "korvex.ini"), "new");
    for (const char* made : {"a", "a/b"}) {
        EXPECT_EQ(fs::status(dir / made).permissions(), fs::perms::owner_all) << made;
    }
}

// A descriptor of the process named in /proc (/dev/stdout leads there) is
// written as the descriptor it is: into a pipe, and into a file behind
// what it holds, as a shell's >> opened it.
TEST(HeldOpen, APipeOfTheProcessIsWrittenThrough) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    const UniqueFd readEnd(ends[0]), writeEnd(ends[1]);
    EXPECT_EQ(Replace("/dev/fd/" + std::to_string(writeEnd.get()), "new", {.writeThrough = true}), 0);
    char got[8] = {};
    EXPECT_EQ(read(readEnd.get(), got, sizeof got), 3);
    EXPECT_STREQ(got, "new");
    // The replacing writer cannot make /proc hold a file of its own.
    EXPECT_NE(Replace("/dev/fd/" + std::to_string(writeEnd.get()), "new"), 0);
}

TEST(HeldOpen, AFileOfTheProcessIsWrittenBehindWhatItHolds) {
    const TempDirectory dir;
    WriteBytes(dir / "log", "old\n");
    const UniqueFd appended(open((dir / "log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    ASSERT_TRUE(appended);
    EXPECT_EQ(Replace("/proc/self/fd/" + std::to_string(appended.get()), "new\n", {.writeThrough = true}), 0);
    EXPECT_EQ(Bytes(dir / "log"), "old\nnew\n");
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"log"});
}

}  // namespace
}  // namespace korvex
