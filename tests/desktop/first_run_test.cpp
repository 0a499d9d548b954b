// What a first run says when the searches would ask placeholder hosts.
#include "desktop/first_run.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_directory.hpp"

namespace korvex {
namespace {

using testing::TempDirectory;

// The comparison covers the whole vector, so wording, order and the empty separator lines all
// count. An empty Sites lists all five sources as missing, and std::nullopt for the example leaves
// its line out: eight lines here against nine in the next test.
TEST(PlaceholderNotice, WithoutASitesFileSaysWhatIsMissingWhereItBelongsAndHowToTryTheDemo) {
    const TempDirectory dir;
    // Neither config nor sites.ini is created here, yet the full path must still come back as the
    // fifth line.
    const auto sites = dir / "config" / "sites.ini";
    EXPECT_EQ(PlaceholderNotice(Sites{}, sites, std::nullopt, kWindowDemoHint),
              (std::vector<std::string>{
                  "Er is geen sites.ini, dus Korvex weet nog niet welke webbronnen het moet vragen.",
                  "Een zoekopdracht gaat daardoor naar adressen die niet bestaan en vindt niets.",
                  "",
                  "Zet de adressen van EZAT, KADOLT, SATALIAS, VERON en TELEFOONGIDS in:",
                  sites.string(),
                  "onder [SITES], \xC3\xA9\xC3\xA9n regel per bron: EZAT=host of EZAT=host:poort.",
                  "",
                  "Proberen kan met de demobronnen: kies \"Probeer met demobronnen\" bij Korvex in het "
                  "programmamenu (of start korvex --demo) en zoek PA3XYZ",
              }));
}

// The form of a line names the first source still missing, and an
// installed copy names its commented example.
TEST(PlaceholderNotice, WithASitesFileNamesTheSourcesStillMissingAndTheExample) {
    const TempDirectory dir;
    // A name other than sites.ini shows that the first line takes the file's own name, while the
    // line under "Zet de adressen" gives the full path.
    const auto file = dir / "eigen.ini";
    // The unnamed stream is closed at the end of this statement, so the text is on disk before
    // ReadSites opens it. EZAT gets a usable address; KADOLT under .invalid counts as missing,
    // just like the three sources that are absent.
    std::ofstream(file) << "[SITES]\nEZAT=127.0.0.1\nKADOLT=kadolt.invalid\n";
    const Sites sites = ReadSites(file.string());
    const auto lines =
        PlaceholderNotice(sites, file, "/usr/share/doc/korvex/examples/sites.ini", "korvex-lookup --demo PA3XYZ");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "In eigen.ini ontbreken de echte adressen van KADOLT, SATALIAS, VERON en TELEFOONGIDS (ze "
                         "staan er niet in, of nog als voorbeeldadres onder .invalid).",
                         "Een zoekopdracht gaat daardoor naar adressen die niet bestaan en vindt niets.",
                         "",
                         "Zet de adressen van KADOLT, SATALIAS, VERON en TELEFOONGIDS in:",
                         file.string(),
                         "onder [SITES], \xC3\xA9\xC3\xA9n regel per bron: KADOLT=host of KADOLT=host:poort.",
                         "Een voorbeeld met uitleg bij elke sleutel: /usr/share/doc/korvex/examples/sites.ini",
                         "",
                         "Proberen kan met de demobronnen: korvex-lookup --demo PA3XYZ",
                     }));
}

// The path comes from XDG_CONFIG_HOME: its escape sequences (C0 and C1)
// are written out, not sent to a terminal or a box.
TEST(PlaceholderNotice, WritesTheControlsOfThePathsOut) {
    // The literal is split after \x9B because a hex escape takes in every hex digit that follows,
    // and the 2 of "2J" would join it. The bytes C2 9B are UTF-8 for the single control U+009B, so
    // one \x9B is expected, not two escapes.
    const std::filesystem::path sites =
        "/tmp/\x1b]0;pwned\x07/\xC2\x9B"
        "2J/korvex/sites.ini";
    // With an example given, index 4 is the path of the settings and index 6 the example; both
    // must be escaped.
    const auto lines = PlaceholderNotice(Sites{}, sites, "/opt/\x1b[2J/share/doc/korvex/examples/sites.ini", "");
    EXPECT_EQ(lines[4], "/tmp/\\x1B]0;pwned\\x07/\\x9B2J/korvex/sites.ini");
    EXPECT_EQ(lines[6], "Een voorbeeld met uitleg bij elke sleutel: /opt/\\x1B[2J/share/doc/korvex/examples/sites.ini");
}

}  // namespace
}  // namespace korvex
