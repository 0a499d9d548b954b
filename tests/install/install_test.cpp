// The program as installed: what cmake --install puts into a prefix of the
// user's choice (also below a DESTDIR), and the Debian package cpack makes.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/command.hpp"
#include "tests/support/desktop_fakes.hpp"

namespace korvex {
namespace {

namespace fs = std::filesystem;
using testing::Command;
using testing::FileBytes;
using testing::Ran;
using testing::TempDirectory;

constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};
constexpr const char* kManualPages[] = {"korvex", "korvex-lookup"};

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

// Every file an install puts below its prefix, and nothing else.
std::set<std::string> InstalledFiles(const fs::path& prefix) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(prefix)) {
        if (!entry.is_directory()) files.insert(entry.path().lexically_relative(prefix).string());
    }
    return files;
}

std::set<std::string> ExpectedFiles() {
    const std::string id = KORVEX_APP_ID;
    std::set<std::string> files = {
        "bin/korvex",
        "bin/korvex-lookup",
        "libexec/korvex/korvex-sources-simulator",
        "share/applications/" + id + ".desktop",
        "share/metainfo/" + id + ".metainfo.xml",
        "share/icons/hicolor/scalable/apps/" + id + ".svg",
        "share/doc/korvex/README",
        "share/doc/korvex/copyright",
        "share/doc/korvex/changelog.gz",
    };
    for (const char* page : kManualPages) files.insert(std::string("share/man/man1/") + page + ".1.gz");
    for (const int size : kIconSizes) {
        files.insert("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/" + id +
                     ".png");
    }
    return files;
}

void ExpectDesktopEntry(const fs::path& desktop) {
    const std::string entry = FileBytes(desktop).value_or("");
    EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u) << entry;
    EXPECT_EQ(EntryValue(entry, "Type"), "Application");
    EXPECT_EQ(EntryValue(entry, "Name"), "Korvex");
    EXPECT_EQ(EntryValue(entry, "GenericName"), "Roepnamen opzoeken");
    EXPECT_EQ(EntryValue(entry, "Comment"),
              "Zoek de gegevens van Nederlandse zendamateurs op aan de hand van hun roepnaam");
    EXPECT_EQ(EntryValue(entry, "Exec"), "korvex");
    EXPECT_EQ(EntryValue(entry, "Icon"), KORVEX_APP_ID);
    EXPECT_EQ(EntryValue(entry, "StartupWMClass"), "korvex");  // the window's class on X11
    EXPECT_NE(EntryValue(entry, "Categories").find("HamRadio;"), std::string::npos);
    const Ran valid = Command("desktop-file-validate " + desktop.string());
    EXPECT_EQ(valid.status, 0) << valid.output;
    EXPECT_EQ(valid.output, "");
}

// What software centres read: the one id, the desktop entry it launches and
// the icon, and appstreamcli's judgement without any error, warning or
// remark.
void ExpectMetainfo(const fs::path& metainfo) {
    const std::string xml = FileBytes(metainfo).value_or("");
    const std::string id = KORVEX_APP_ID;
    EXPECT_NE(xml.find("<id>" + id + "</id>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<launchable type=\"desktop-id\">" + id + ".desktop</launchable>"), std::string::npos);
    EXPECT_NE(xml.find("<icon type=\"stock\">" + id + "</icon>"), std::string::npos);
    EXPECT_NE(xml.find("<release version=\"1.0.22\""), std::string::npos);
    const Ran valid = Command("appstreamcli validate --no-net --no-color --pedantic " + metainfo.string());
    EXPECT_EQ(valid.status, 0) << valid.output;
    for (const char* severity : {"E: ", "W: ", "I: ", "P: "}) {
        EXPECT_EQ(valid.output.find(severity), std::string::npos) << valid.output;
    }
}

void ExpectDocumentation(const fs::path& doc) {
    EXPECT_EQ(FileBytes(doc / "README"), FileBytes(fs::path(KORVEX_SOURCE_DIR) / "README.md"));
    const std::string copyright = FileBytes(doc / "copyright").value_or("");
    EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u);
    EXPECT_NE(copyright.find("\nLicense: GPL-3+\n"), std::string::npos);
    EXPECT_NE(copyright.find("/usr/share/common-licenses/GPL-3"), std::string::npos);
    const Ran changelog = Command("gzip -dc " + (doc / "changelog.gz").string());
    EXPECT_EQ(changelog.status, 0) << changelog.output;
    EXPECT_EQ(changelog.output.rfind("korvex (1.0.22) unstable; urgency=medium\n", 0), 0u) << changelog.output;
}

// The manual pages as built, gzipped, and found by man under their names.
void ExpectManualPages(const fs::path& man) {
    for (const char* page : kManualPages) {
        const Ran unpacked = Command("gzip -dc " + (man / "man1" / (std::string(page) + ".1.gz")).string());
        EXPECT_EQ(unpacked.status, 0) << unpacked.output;
        EXPECT_EQ(unpacked.output, FileBytes(fs::path(KORVEX_BUILD_DIR) / "man" / (std::string(page) + ".1")));
        const Ran shown = Command("MANWIDTH=80 man --manpath=" + man.string() + " " + page);
        EXPECT_EQ(shown.status, 0) << shown.output;
        // The words of the section, however the formatter indents and
        // justifies them (groff 1.24 indents by less).
        const std::size_t name = shown.output.find("\nNAME\n");
        ASSERT_NE(name, std::string::npos) << shown.output;
        std::istringstream section(shown.output.substr(name + 6, shown.output.find("\n\n", name) - name - 6));
        std::string words, word;
        while (section >> word) words += word + " ";
        EXPECT_EQ(words.rfind(std::string(page) + " - look up ", 0), 0u) << shown.output;
    }
}

void ExpectInstalled(const fs::path& prefix) {
    EXPECT_EQ(InstalledFiles(prefix), ExpectedFiles());
    EXPECT_TRUE(Executable(prefix / "bin" / "korvex"));
    EXPECT_TRUE(Executable(prefix / "bin" / "korvex-lookup"));
    EXPECT_TRUE(Executable(prefix / "libexec" / "korvex" / "korvex-sources-simulator"));
    // The installed programs find their demo sources, wherever the prefix.
    const Ran demo = Command((prefix / "bin" / "korvex-lookup").string() + " --demo --pause 0 --format json PA3XYZ");
    EXPECT_EQ(demo.status, 0) << demo.output;
    EXPECT_NE(demo.output.find("\"lblNaam2\":\"J.W. de Vries\""), std::string::npos) << demo.output;
    ExpectDesktopEntry(prefix / "share" / "applications" / KORVEX_APP_ID ".desktop");
    ExpectMetainfo(prefix / "share" / "metainfo" / KORVEX_APP_ID ".metainfo.xml");

    const fs::path icons = prefix / "share" / "icons" / "hicolor";
    for (const int size : kIconSizes) {
        const std::string dir = std::to_string(size) + "x" + std::to_string(size);
        const auto icon = FileBytes(icons / dir / "apps" / KORVEX_APP_ID ".png");
        EXPECT_EQ(PngSize(icon.value_or("")), std::make_pair(size, size)) << dir;
    }
    EXPECT_EQ(FileBytes(icons / "scalable" / "apps" / KORVEX_APP_ID ".svg"),
              FileBytes(fs::path(KORVEX_SOURCE_DIR) / "ui" / "resources" / "korvex.svg"));

    ExpectDocumentation(prefix / "share" / "doc" / "korvex");
    ExpectManualPages(prefix / "share" / "man");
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

// The package cpack makes of the build tree, in dir.
fs::path BuildPackage(const fs::path& dir) {
    const Ran ran = Command(std::string(KORVEX_CPACK) + " -G DEB --config " KORVEX_BUILD_DIR "/CPackConfig.cmake -B " +
                            dir.string());
    EXPECT_EQ(ran.status, 0) << ran.output;
    std::vector<fs::path> debs;
    for (const auto& file : fs::directory_iterator(dir)) {
        if (file.path().extension() == ".deb") debs.push_back(file.path());
    }
    EXPECT_EQ(debs.size(), 1u) << ran.output;
    return debs.empty() ? fs::path() : debs[0];
}

TEST(DebianPackage, HoldsTheProgramAndNamesWhatItNeeds) {
    const TempDirectory dir;
    const fs::path deb = BuildPackage(dir.path());
    ASSERT_FALSE(deb.empty());
    EXPECT_EQ(deb.filename().string().rfind("korvex_1.0.22_", 0), 0u) << deb;

    EXPECT_EQ(Field(deb, "Package"), "korvex\n");
    EXPECT_EQ(Field(deb, "Version"), "1.0.22\n");
    EXPECT_EQ(Field(deb, "Section"), "hamradio\n");
    EXPECT_EQ(Field(deb, "Maintainer"), "Korvex developers <korvex@mervik.nl>\n");
    // Debian's descriptions are English: a synopsis, then the body.
    const std::string description = Field(deb, "Description");
    EXPECT_EQ(description.rfind("look up Dutch amateur radio call signs\n Korvex looks up ", 0), 0u) << description;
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

// lintian's judgement of the package: every error and warning fails, and on
// a hardened build (the build packages are made from, which the sanitizer
// build is not) every remark too, the hardening checks and those of the
// manual pages among them.
TEST(DebianPackage, LintianFindsNothingToFault) {
    const TempDirectory dir;
    const fs::path deb = BuildPackage(dir.path());
    ASSERT_FALSE(deb.empty());
    const Ran lintian = Command("lintian --display-info " + deb.string());
    std::istringstream lines(lintian.output);
    std::string line;
    std::vector<std::string> found;
    while (std::getline(lines, line)) {
        const bool faulted =
            line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0 || (KORVEX_HARDENED && line.rfind("I: ", 0) == 0);
        if (faulted) found.push_back(line);
    }
    EXPECT_EQ(found, std::vector<std::string>{}) << lintian.output;
    EXPECT_NE(lintian.status, 127) << lintian.output;
}

}  // namespace
}  // namespace korvex
