// What a first run says when the searches would ask placeholder hosts.
#include "desktop/first_run.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_directory.hpp"

namespace korvex {
namespace {

using testing::TempDirectory;

TEST(PlaceholderNotice, WithoutASitesFileSaysWhatIsMissingWhereItBelongsAndHowToTryTheDemo) {
    const TempDirectory dir;
    const auto sites = dir / "config" / "sites.ini";
    EXPECT_EQ(PlaceholderNotice(Sites{}, sites, "start korvex --demo en zoek PA3XYZ"),
              (std::vector<std::string>{
                  "Er is geen sites.ini, dus Korvex weet nog niet welke webbronnen het moet vragen.",
                  "Een zoekopdracht gaat daardoor naar adressen die niet bestaan en vindt niets.",
                  "",
                  "Zet de adressen (host of host:poort) van EZAT, KADOLT, SATALIAS, VERON en TELEFOONGIDS onder "
                  "[SITES] in:",
                  sites.string(),
                  "",
                  "Proberen kan met de demobronnen: start korvex --demo en zoek PA3XYZ",
              }));
}

TEST(PlaceholderNotice, WithASitesFileNamesTheSourcesStillMissing) {
    const TempDirectory dir;
    const auto file = dir / "eigen.ini";
    std::ofstream(file) << "[SITES]\nEZAT=127.0.0.1\nKADOLT=kadolt.invalid\n";
    const Sites sites = ReadSites(file.string());
    const auto lines = PlaceholderNotice(sites, file, "korvex-lookup --demo PA3XYZ");
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0],
              "In eigen.ini ontbreken de echte adressen van KADOLT, SATALIAS, VERON en TELEFOONGIDS (ze staan er niet "
              "in, of nog als voorbeeldadres onder .invalid).");
    EXPECT_EQ(lines[3],
              "Zet de adressen (host of host:poort) van KADOLT, SATALIAS, VERON en TELEFOONGIDS onder [SITES] in:");
    EXPECT_EQ(lines[4], file.string());
    EXPECT_EQ(lines[6], "Proberen kan met de demobronnen: korvex-lookup --demo PA3XYZ");
}

}  // namespace
}  // namespace korvex
