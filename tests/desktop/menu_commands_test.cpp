// The Web menu, the About box and Close.
#include <gtest/gtest.h>

#include <vector>

#include "desktop/desktop_services.hpp"
#include "tests/support/desktop_fakes.hpp"
#include "tests/support/fixture_pages.hpp"

namespace korvex {
namespace {

using testing::FakeDesktop;

// Runs the menu handlers on a FakeDesktop and then reads what its fakes recorded: the addresses
// opened, the message boxes shown and the times the window was unloaded. The five web entries
// share one test that takes handler and address from a table. Every test builds a FakeDesktop of
// its own, so no record carries over from one to the next.
struct WebEntry {
    const char* name;
    void (*command)(Desktop&);
    Text address;
    friend void PrintTo(const WebEntry& e, std::ostream* os) { *os << e.name; }
};

class WebMenu : public ::testing::TestWithParam<WebEntry> {};

TEST_P(WebMenu, OpensTheRootPageOfItsSite) {
    FakeDesktop f(testing::TestSites());
    GetParam().command(f.desktop);
    // Comparing the whole list also checks that the address was opened exactly once.
    EXPECT_EQ(f.fake.shell.opened, std::vector<Text>{GetParam().address});
    EXPECT_TRUE(f.fake.dialogs.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Entries, WebMenu,
                         ::testing::Values(WebEntry{"mnuEZAT", mnuEZAT_Click, "http://register.test/"},
                                           WebEntry{"mnuKADOLTHome", mnuKADOLTHome_Click, "http://hamdb.test:8080/"},
                                           WebEntry{"mnuMERVIK", mnuMERVIK_Click, "http://mervik.test/"},
                                           WebEntry{"mnuVeron", mnuVeron_Click, "http://veron.test/"},
                                           WebEntry{"mnuVRZA", mnuVRZA_Click, "http://vrza.test/"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Splits at CR LF; a lone CR or LF stays inside its line.
std::vector<Text> Lines(const Text& text) {
    // Starting with one empty line means that text without CR LF gives one line, and text that
    // ends in CR LF gives an empty last one.
    std::vector<Text> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Near the end compare takes just the characters that are left, so a final CR is no match
        // and stays in its line. In "a\r\nb" the match at 1 starts a new line and the extra step
        // skips the LF, giving "a" and "b".
        if (text.compare(i, 2, "\r\n") == 0) {
            lines.emplace_back();
            ++i;
        } else {
            lines.back() += text[i];
        }
    }
    return lines;
}

TEST(Over, ShowsTheAboutTextInABoxOfItsOwn) {
    FakeDesktop f;
    mnuHelpOver_Click(f.desktop);
    ASSERT_EQ(f.fake.dialogs.shown.size(), 1u);
    const auto& box = f.fake.dialogs.shown[0];
    EXPECT_EQ(box.title, "Korvex Over");
    EXPECT_EQ(box.buttons, Buttons::OK);
    // Fourteen lines, so the prompt holds thirteen CR LF pairs. The blanks at line ends and the
    // line of a single blank count in the comparison.
    const std::vector<Text> expected = {
        "Korvex maakt gebruik van de databases van ",
        "KADOLT, VERON, EZ/AT, SATALIAS en de Telefoongids.",
        "",
        "De maker van Korvex of de hiervoor genoemde personen ",
        "en/of instanties kunnen niet verantwoordelijk worden ",
        "gehouden voor het (niet) juist vermelden van de gegevens. ",
        "",
        " ",
        "",
        "",
        "",
        "Groeten Flimo",
        "",
        "MERVIK",
    };
    // A lone CR or LF, or a CR LF after the last line, would show here.
    EXPECT_EQ(Lines(box.prompt), expected);
    EXPECT_TRUE(f.fake.shell.opened.empty());
}

TEST(Sluiten, UnloadsTheWindow) {
    FakeDesktop f;
    mnuSluiten_Click(f.desktop);
    EXPECT_EQ(f.window.unloads, 1);
}

}  // namespace
}  // namespace korvex
