// What a first run says when the searches would ask placeholder hosts.
#include "desktop/first_run.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/chain.hpp"
#include "tests/support/fakes.hpp"
#include "tests/support/temp_directory.hpp"

namespace korvex {
namespace {

using testing::FakeWindow;
using testing::TempDirectory;

TEST(PlaceholderNotice, WithoutASitesFileSaysWhatIsMissingWhereItBelongsAndHowToTryTheDemo) {
    // The sites path is never created here: the notice only prints it. The whole list is compared,
    // so the empty lines and their order count too, and the command passed in must end the last
    // line unchanged.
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
    // The temporary stream closes at the end of this statement, so the file is complete before
    // ReadSites opens it. EZAT has an address, KADOLT one under .invalid, and the other three
    // sources are absent, which leaves four names to report.
    std::ofstream(file) << "[SITES]\nEZAT=127.0.0.1\nKADOLT=kadolt.invalid\n";
    const Sites sites = ReadSites(file.string());
    const auto lines = PlaceholderNotice(sites, file, "korvex-lookup --demo PA3XYZ");
    // Stops the test before the indexes below, up to 6, could run past the end.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0],
              "In eigen.ini ontbreken de echte adressen van KADOLT, SATALIAS, VERON en TELEFOONGIDS (ze staan er niet "
              "in, of nog als voorbeeldadres onder .invalid).");
    EXPECT_EQ(lines[3],
              "Zet de adressen (host of host:poort) van KADOLT, SATALIAS, VERON en TELEFOONGIDS onder [SITES] in:");
    // The first line gives just the file name, eigen.ini; the full path stands here on a line of
    // its own.
    EXPECT_EQ(lines[4], file.string());
    EXPECT_EQ(lines[6], "Proberen kan met de demobronnen: korvex-lookup --demo PA3XYZ");
}

// The window's box: a title of its own, OK, the lines joined by CR LF and
// the path in the window's character set.
TEST(PlaceholderNotice, TheWindowShowsItInABoxOfItsOwnOnce) {
    FakeWindow fw;
    TellPlaceholderHostsInABox(fw.form, fw.dialogs, "/home/jos\xC3\xA9/.config/korvex/sites.ini");
    fw.w().txtZoekRoepnaam = "PA3XYZ";
    STARTZOEKEN(fw.form);
    // Gives the first search an empty answer before the second starts. The call sign is entered
    // again so that the second search has the same input, whatever the first left in the field.
    fw.inet1.complete("");
    fw.w().txtZoekRoepnaam = "PA3XYZ";
    STARTZOEKEN(fw.form);

    // The searches may show boxes of their own, so the notices are picked out by title. Two
    // searches must leave exactly one.
    std::vector<testing::RecordingDialogs::Box> notices;
    for (const auto& box : fw.dialogs.shown) {
        if (box.title == "Korvex Webbronnen") notices.push_back(box);
    }
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(fw.dialogs.shown[0].title, "Korvex Webbronnen");  // before anything the search says
    EXPECT_EQ(notices[0].buttons, Buttons::OK);
    const Text& text = notices[0].prompt;
    EXPECT_EQ(text.rfind("Er is geen sites.ini, dus Korvex weet nog niet welke webbronnen het moet vragen.\r\n", 0), 0u)
        << text;
    // The path went in as UTF-8, with C3 A9 for the accented letter, and must come out with the
    // single byte E9. The line breaks on both sides show that it fills a whole line.
    EXPECT_NE(text.find("\r\n/home/jos\xE9/.config/korvex/sites.ini\r\n"), Text::npos) << text;
    EXPECT_NE(text.find("\r\nProberen kan met de demobronnen: start korvex --demo en zoek PA3XYZ"), Text::npos);
}

}  // namespace
}  // namespace korvex
