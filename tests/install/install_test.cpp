// The program as installed: what cmake --install puts into a prefix of the
// user's choice (also below a DESTDIR), and the Debian package cpack makes.
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/desktop_fakes.hpp"

namespace korvex {
namespace {

namespace fs = std::filesystem;
using testing::FileBytes;
using testing::TempDirectory;

struct Ran {
    int status = -1;
    std::string output;  // standard output and error
};

Ran Command(const std::string& command) {
    Ran ran;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return ran;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) ran.output.append(buffer, n);
    const int status = pclose(pipe);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

bool Executable(const fs::path& file) {
    struct stat st {};
    return stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXOTH) != 0;
}

// The value of a key in the desktop entry's main group.
std::string EntryValue(const std::string& entry, const std::string& key) {
    const std::string at = "\n" + key + "=";
    const auto begin = entry.find(at);
    if (begin == std::string::npos) return "";
    const auto value = begin + at.size();
    return entry.substr(value, entry.find('\n', value) - value);
}

// Width and height from a PNG file's header.
std::pair<int, int> PngSize(const std::string& png) {
    if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return {0, 0};
    auto number = [&](std::size_t at) {
        return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
               (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
    };
    return {number(16), number(20)};
}

void ExpectInstalled(const fs::path& prefix) {
    EXPECT_TRUE(Executable(prefix / "bin" / "korvex"));
    EXPECT_TRUE(Executable(prefix / "bin" / "korvex-lookup"));

    const fs::path desktop = prefix / "share" / "applications" / KORVEX_APP_ID ".desktop";
    const std::string entry = FileBytes(desktop).value_or("");
    EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u) << entry;
    EXPECT_EQ(EntryValue(entry, "Type"), "Application");
    EXPECT_EQ(EntryValue(entry, "Name"), "Korvex");
    EXPECT_EQ(EntryValue(entry, "GenericName"), "Roepnamen opzoeken");
    EXPECT_EQ(EntryValue(entry, "Comment"),
              "Zoek de gegevens van Nederlandse zendamateurs op aan de hand van hun roepnaam");
    EXPECT_EQ(EntryValue(entry, "Exec"), "korvex");
    EXPECT_EQ(EntryValue(entry, "Icon"), KORVEX_APP_ID);
    EXPECT_NE(EntryValue(entry, "Categories").find("HamRadio;"), std::string::npos);
    const Ran valid = Command("desktop-file-validate " + desktop.string());
    EXPECT_EQ(valid.status, 0) << valid.output;
    EXPECT_EQ(valid.output, "");

    const fs::path icons = prefix / "share" / "icons" / "hicolor";
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const std::string dir = std::to_string(size) + "x" + std::to_string(size);
        const auto icon = FileBytes(icons / dir / "apps" / KORVEX_APP_ID ".png");
        EXPECT_EQ(PngSize(icon.value_or("")), std::make_pair(size, size)) << dir;
    }
    const auto svg = FileBytes(icons / "scalable" / "apps" / KORVEX_APP_ID ".svg").value_or("");
    EXPECT_NE(svg.find("<svg"), std::string::npos);
}

TEST(Install, IntoAPrefixOfTheUsersChoice) {
    const TempDirectory dir;
    const fs::path prefix = dir / "opt" / "korvex";
    const Ran ran = Command(std::string(KORVEX_CMAKE) + " --install " KORVEX_BUILD_DIR " --prefix " + prefix.string());
    ASSERT_EQ(ran.status, 0) << ran.output;
    ExpectInstalled(prefix);
}

TEST(Install, BelowADestdir) {
    const TempDirectory dir;
    const Ran ran = Command("DESTDIR=" + (dir / "stage").string() + " " + KORVEX_CMAKE +
                            " --install " KORVEX_BUILD_DIR " --prefix /usr/local");
    ASSERT_EQ(ran.status, 0) << ran.output;
    ExpectInstalled(dir / "stage" / "usr" / "local");
}

// A field of the package's control file.
std::string Field(const fs::path& deb, const std::string& name) {
    const Ran ran = Command("dpkg-deb --field " + deb.string() + " " + name);
    EXPECT_EQ(ran.status, 0) << ran.output;
    return ran.output;
}

TEST(DebianPackage, HoldsTheProgramAndNamesWhatItNeeds) {
    const TempDirectory dir;
    const Ran ran = Command(std::string(KORVEX_CPACK) + " -G DEB --config " KORVEX_BUILD_DIR "/CPackConfig.cmake -B " +
                            dir.path().string());
    ASSERT_EQ(ran.status, 0) << ran.output;
    std::vector<fs::path> debs;
    for (const auto& file : fs::directory_iterator(dir.path())) {
        if (file.path().extension() == ".deb") debs.push_back(file.path());
    }
    ASSERT_EQ(debs.size(), 1u) << ran.output;
    const fs::path deb = debs[0];
    EXPECT_EQ(deb.filename().string().rfind("korvex_1.0.22_", 0), 0u) << deb;

    EXPECT_EQ(Field(deb, "Package"), "korvex\n");
    EXPECT_EQ(Field(deb, "Version"), "1.0.22\n");
    EXPECT_EQ(Field(deb, "Section"), "hamradio\n");
    const std::string depends = Field(deb, "Depends");
    for (const char* package :
         {"libqt6widgets6", "libqt6gui6", "libqt6core6", "libcurl4", "libc6", "qt6-qpa-plugins"}) {
        EXPECT_NE(depends.find(package), std::string::npos) << package << " in " << depends;
    }
    EXPECT_NE(Field(deb, "Recommends").find("xdg-utils"), std::string::npos);

    const Ran unpacked = Command("dpkg-deb --extract " + deb.string() + " " + (dir / "root").string());
    ASSERT_EQ(unpacked.status, 0) << unpacked.output;
    ExpectInstalled(dir / "root" / "usr");
}

}  // namespace
}  // namespace korvex
