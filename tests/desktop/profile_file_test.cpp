// The profile routines on real files: the value or the default, the cut at
// the buffer's size, and writes that create what is missing.
#include "desktop/profile_file.hpp"

#include <gtest/gtest.h>

#include "tests/support/desktop_fakes.hpp"

namespace korvex {
namespace {

using testing::FileBytes;
using testing::TempDirectory;
using testing::WriteBytes;

// Runs GetPrivateProfileStringA and WritePrivateProfileStringA on files in a temporary directory
// made for each test. The reads come from a table and check the returned length, the placed text
// and the part of the buffer behind it. The writes are checked by the bytes of the file
// afterwards, so a changed line ending, key spelling or order shows up.
struct Read {
    const char* name;
    std::optional<std::string> file;  // nothing: no file
    Text placed;
    friend void PrintTo(const Read& r, std::ostream* os) { *os << r.name; }
};

class ProfileRead : public ::testing::TestWithParam<Read> {};

// Only the value and its NUL are placed; the rest of the buffer stays.
TEST_P(ProfileRead, PlacesTheValueOrTheDefault) {
    const TempDirectory dir;
    const auto path = dir / "korvex.ini";
    if (GetParam().file) WriteBytes(path, *GetParam().file);
    // The filler makes each byte the call writes distinguishable from those it leaves alone.
    Text buffer(255, 'x');
    // The size of 255 includes the NUL, which leaves room for 254 characters: of 300 sevens 254
    // are placed, and 254 is returned.
    const Number n = GetPrivateProfileStringA("SCREENPOS", "LEFT", "250", buffer, 255, path.string());
    const Text& placed = GetParam().placed;
    EXPECT_EQ(n, static_cast<std::int32_t>(placed.size()));
    EXPECT_EQ(buffer.substr(0, placed.size() + 1), placed + '\0');
    // For "250" the value and its NUL take 4 bytes, so 251 fillers must remain. For the cut value
    // nothing remains, and substr at 255, the buffer's own length, still gives an empty string.
    EXPECT_EQ(buffer.substr(placed.size() + 1), Text(255 - placed.size() - 1, 'x'));
}

// A key that is present but empty gives the empty value, not the default; the default stands in
// when the file, the section or the key is missing.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileRead,
                         ::testing::Values(Read{"NoFile", std::nullopt, "250"},
                                           Read{"NoSection", "[SITES]\nLEFT=375\n", "250"},
                                           Read{"NoKey", "[SCREENPOS]\nTOP=375\n", "250"},
                                           Read{"Value", "[SCREENPOS]\r\nLEFT=-120\r\nTOP=375\r\n", "-120"},
                                           Read{"NamesInAnotherCase", "[ScreenPos]\nleft=375\n", "375"},
                                           Read{"EmptyValue", "[SCREENPOS]\nLEFT=\n", ""},
                                           Read{"LongValueCutTo254",
                                                "[SCREENPOS]\nLEFT=" + std::string(300, '7') + "\n",
                                                std::string(254, '7')}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileWrite, CreatesTheFileAndItsDirectories) {
    const TempDirectory dir;
    const auto path = dir / "config" / "korvex" / "korvex.ini";
    WritePrivateProfileStringA("SCREENPOS", "LEFT", "375", path.string());
    WritePrivateProfileStringA("SCREENPOS", "TOP", "-120", path.string());
    EXPECT_EQ(FileBytes(path), "[SCREENPOS]\nLEFT=375\nTOP=-120\n");
    // The user's own directories are kept from other users.
    const auto perms = std::filesystem::status(dir / "config").permissions();
    // The mask keeps the group and other bits only: 0700 passes, 0750 does not.
    EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
}

TEST(ProfileWrite, KeepsEveryOtherLineOfTheFile) {
    const TempDirectory dir;
    const auto path = dir / "korvex.ini";
    WriteBytes(path, "; mijn posities\r\n[Screenpos]\r\nleft=1\r\nTop=2\r\n\r\n[EIGEN]\r\nLEFT=keep\r\n");
    WritePrivateProfileStringA("SCREENPOS", "LEFT", "375", path.string());
    WritePrivateProfileStringA("SCREENPOS", "TOP", "1500", path.string());
    // Sections and keys are matched whatever their case, but keep their spelling in the file:
    // left=1 becomes left=375. The LEFT under [EIGEN] belongs to another section and stays, and
    // the CR LF line ends are kept.
    EXPECT_EQ(FileBytes(path),
              "; mijn posities\r\n[Screenpos]\r\nleft=375\r\nTop=1500\r\n\r\n[EIGEN]\r\nLEFT=keep\r\n");
}

TEST(ProfileWrite, AFailingWriteIsNotReported) {
    const TempDirectory dir;
    // A plain file stands where the path needs a directory, so neither the directory nor the ini
    // file can be made, whatever rights the user has.
    WriteBytes(dir / "plain", "a file, no directory");
    EXPECT_NO_THROW(WritePrivateProfileStringA("SCREENPOS", "LEFT", "375", (dir / "plain" / "korvex.ini").string()));
    EXPECT_EQ(FileBytes(dir / "plain"), "a file, no directory");
}

}  // namespace
}  // namespace korvex
