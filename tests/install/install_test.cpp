// The program as installed: what cmake --install puts into a prefix of the
// user's choice (also below a DESTDIR). The Debian packages are built from
// debian/ (scripts/build-deb), of the same install.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/sites.hpp"
#include "tests/support/command.hpp"
#include "tests/support/desktop_fakes.hpp"

namespace korvex {
namespace {

namespace fs = std::filesystem;
using testing::Command;
using testing::FileBytes;
using testing::Ran;
using testing::TempDirectory;

// Installs the finished build tree into temporary directories and checks the result as a user
// would meet it. A prefix, a DESTDIR and an unpacked Debian package each end in ExpectInstalled,
// which compares the list of files, runs the installed lookup program and hands the desktop entry,
// metainfo, documentation and manual pages to their own checks. Outside tools such as
// desktop-file-validate, appstreamcli, man, dpkg-deb and lintian are run as commands, so they have
// to be present. The build must be complete before these tests run, as they install its output and
// compare with it.
constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};
constexpr const char* kManualPages[] = {"korvex", "korvex-lookup"};

// Asks for the execute bit of others, so a program that only its owner may run does not pass. A
// missing file gives false, and stat follows links, so a link to a program counts.
bool Executable(const fs::path& file) {
    struct stat st {};
    return stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXOTH) != 0;
}

// The value of a key in the desktop entry's main group.
std::string EntryValue(const std::string& entry, const std::string& key) {
    // The newline in front makes the whole key match: "Name" is not found inside "GenericName=".
    // The first match wins, which is the main group's as long as that group comes first. A missing
    // key gives the same empty string as an empty value.
    const std::string at = "\n" + key + "=";
    const auto begin = entry.find(at);
    if (begin == std::string::npos) return "";
    const auto value = begin + at.size();
    // On a last line without a newline the count becomes huge and substr cuts it to the end of the
    // text.
    return entry.substr(value, entry.find('\n', value) - value);
}

// Width and height from a PNG file's header.
std::pair<int, int> PngSize(const std::string& png) {
    // 24 bytes reach to the end of the height: 8 of signature, 4 of chunk length, 4 of chunk type,
    // then 4 each for width and height. Anything else gives 0 by 0, which matches no icon size.
    if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return {0, 0};
    auto number = [&](std::size_t at) {
        // PNG numbers are big-endian, and the casts keep a byte above 0x7f from turning negative
        // where char is signed. The bytes 00 00 01 00 give 1 << 8 = 256.
        return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
               (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
    };
    return {number(16), number(20)};
}

// Every file an install puts below its prefix, and nothing else.
std::set<std::string> InstalledFiles(const fs::path& prefix) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(prefix)) {
        // Paths are kept relative to the prefix, so one expected list serves every place of
        // installation.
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
        "share/doc/korvex/examples/sites.ini",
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
    // English by default, Dutch for nl.
    EXPECT_EQ(EntryValue(entry, "Name"), "Korvex");
    EXPECT_EQ(EntryValue(entry, "GenericName"), "Call Sign Lookup");
    EXPECT_EQ(EntryValue(entry, "GenericName[nl]"), "Roepnamen opzoeken");
    EXPECT_EQ(EntryValue(entry, "Comment"), "Look up Dutch radio amateurs by their call sign");
    EXPECT_EQ(EntryValue(entry, "Comment[nl]"),
              "Zoek de gegevens van Nederlandse zendamateurs op aan de hand van hun roepnaam");
    EXPECT_NE(EntryValue(entry, "Keywords").find("call sign;"), std::string::npos);
    EXPECT_NE(EntryValue(entry, "Keywords[nl]").find("roepnaam;"), std::string::npos);
    EXPECT_EQ(EntryValue(entry, "Exec"), "korvex");
    // The demo from the menu, without a terminal.
    EXPECT_EQ(EntryValue(entry, "Actions"), "demo;");
    const std::string action = entry.substr(std::min(entry.find("\n[Desktop Action demo]\n"), entry.size()));
    EXPECT_EQ(EntryValue(action, "Name"), "Try with demo sources");
    EXPECT_EQ(EntryValue(action, "Name[nl]"), "Probeer met demobronnen");
    EXPECT_EQ(EntryValue(action, "Exec"), "korvex --demo");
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
    // The version also stands in the changelog, the package's file name and its Version field; a
    // release has to change them together.
    EXPECT_NE(xml.find("<release version=\"1.0.22\""), std::string::npos);
    // Without the network the outcome doesn't depend on whether the linked pages can be reached;
    // --pedantic adds the remarks marked P.
    const Ran valid = Command("appstreamcli validate --no-net --no-color --pedantic " + metainfo.string());
    EXPECT_EQ(valid.status, 0) << valid.output;
    for (const char* severity : {"E: ", "W: ", "I: ", "P: "}) {
        EXPECT_EQ(valid.output.find(severity), std::string::npos) << valid.output;
    }
}

// The README for users and the commented example sites.ini, which the
// defaults read as they are: every key, at its placeholder or default.
void ExpectDocumentation(const fs::path& doc) {
    EXPECT_EQ(FileBytes(doc / "README"), FileBytes(fs::path(KORVEX_SOURCE_DIR) / "packaging" / "README"));
    const fs::path example = doc / "examples" / "sites.ini";
    const std::string text = FileBytes(example).value_or("");
    for (const char* key : {"\nEZAT=", "\nKADOLT=", "\nSATALIAS=", "\nVERON=", "\nTELEFOONGIDS=", "\nVRZA=",
                            "\nMERVIK=", "\n[TRANSFER]\n", "\nTIMEOUT=", "\n[CACHE]\n", "\nHOURS=", "\nMIB="}) {
        EXPECT_NE(text.find(key), std::string::npos) << key;
    }
    const Sites sites = ReadSites(example.string());
    EXPECT_EQ(PlaceholderSources(sites).size(), 5u);
    EXPECT_EQ(sites.timeoutSeconds, Sites{}.timeoutSeconds);
    EXPECT_EQ(sites.cacheHours, Sites{}.cacheHours);
    EXPECT_EQ(sites.cacheMib, Sites{}.cacheMib);
    const std::string copyright = FileBytes(doc / "copyright").value_or("");
    EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u);
    EXPECT_NE(copyright.find("\nLicense: GPL-3+\n"), std::string::npos);
    EXPECT_NE(copyright.find("/usr/share/common-licenses/GPL-3"), std::string::npos);
    const Ran changelog = Command("gzip -dc " + (doc / "changelog.gz").string());
    EXPECT_EQ(changelog.status, 0) << changelog.output;
    // The source's changelog (which a package built for a release begins
    // with an entry of its own).
    EXPECT_EQ(changelog.output, FileBytes(fs::path(KORVEX_SOURCE_DIR) / "debian" / "changelog"));
    EXPECT_EQ(changelog.output.rfind("korvex (1.0.22-", 0), 0u) << changelog.output;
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

// The prefix is the directory that holds bin and share, so callers add usr or usr/local themselves
// when they install below a staging root.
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
        // Compares the picture's own size with the directory it lies in; an icon copied into the
        // wrong directory fails, and so does a missing one, which reads as 0 by 0.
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
    // DESTDIR is set for this one command and goes before the prefix, so the files land in
    // stage/usr/local and the system's own /usr/local stays untouched.
    const Ran ran = Command("DESTDIR=" + (dir / "stage").string() + " " + KORVEX_CMAKE +
                            " --install " KORVEX_BUILD_DIR " --prefix /usr/local");
    ASSERT_EQ(ran.status, 0) << ran.output;
    ExpectInstalled(dir / "stage" / "usr" / "local");
}

// A copy installed with a prefix of the user's own, as the README's
// install for one user (cmake --install build --prefix ~/.local), keeps
// its files in the user's directories, not in PREFIX/bin: the tool reads
// ~/.config/korvex/sites.ini, and its first run names the example there.
TEST(Install, UnderAPrefixOfTheUsersOwnKeepsTheFilesPerUser) {
    const TempDirectory dir;
    const fs::path prefix = dir / "home" / ".local";
    const Ran ran = Command(std::string(KORVEX_CMAKE) + " --install " KORVEX_BUILD_DIR " --prefix " + prefix.string());
    ASSERT_EQ(ran.status, 0) << ran.output;
    const std::string tool = "env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME HOME=" + (dir / "home").string() + " " +
                             (prefix / "bin" / "korvex-lookup").string();
    const fs::path sites = dir / "home" / ".config" / "korvex" / "sites.ini";

    const Ran help = Command(tool + " --help");
    EXPECT_EQ(help.status, 0) << help.output;
    EXPECT_NE(help.output.find("\nZonder --sites leest korvex-lookup " + sites.string() + ".\n"), std::string::npos)
        << help.output;

    const Ran first = Command(tool + " --pause 0 --cache off PA3XYZ");
    EXPECT_EQ(first.status, 4) << first.output;
    EXPECT_NE(first.output.find("\n" + sites.string() + "\n"), std::string::npos) << first.output;
    EXPECT_NE(first.output.find("\nEen voorbeeld met uitleg bij elke sleutel: " +
                                (prefix / "share" / "doc" / "korvex" / "examples" / "sites.ini").string() + "\n"),
              std::string::npos)
        << first.output;
    EXPECT_FALSE(fs::exists(prefix / "bin" / "sites.ini"));
}

}  // namespace
}  // namespace korvex
