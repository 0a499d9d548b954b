// What hovering over and clicking the e-mail and homepage labels decides.
#include <gtest/gtest.h>

#include "engine/contact_links.hpp"
#include "tests/support/fakes.hpp"

namespace korvex {
namespace {

using testing::FakeWindow;

// One row of the table: what the form holds and what a hover and a click must then give. In
// toolTip and address, nullopt means that there is nothing to show or open, which is not the same
// as an empty text.
struct LinkCase {
    const char* name;
    ContactLink link;
    Text caption;
    Text huidigeRoepnaam;
    std::optional<Text> toolTip;
    std::optional<Text> address;
    // GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure
    // instead of its raw bytes.
    friend void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }
};

class Links : public ::testing::TestWithParam<LinkCase> {
protected:
    // Must run before the calls under test: they are given just the form and the link, so the call
    // sign and captions have to be in place.
    void show(FakeWindow& fw) {
        const auto& c = GetParam();
        fw.form.HuidigeRoepnaam = c.huidigeRoepnaam;
        (c.link == ContactLink::Email ? fw.w().lblEmail2 : fw.w().lblHomepage2) = c.caption;
        // The other label shows something, so only the label asked about decides.
        (c.link == ContactLink::Email ? fw.w().lblHomepage2 : fw.w().lblEmail2) = "other";
    }
};

TEST_P(Links, HoverGivesTheToolTipOrNothing) {
    FakeWindow fw;
    show(fw);
    EXPECT_EQ(LinkHover(fw.form, GetParam().link), GetParam().toolTip);
}

TEST_P(Links, ClickOpensTheAddressOrNothing) {
    FakeWindow fw;
    show(fw);
    LinkClick(fw.form, GetParam().link);
    if (GetParam().address) {
        // Comparing the whole list also fails on a second opening.
        EXPECT_EQ(fw.shell.opened, std::vector<Text>{*GetParam().address});
    } else {
        EXPECT_TRUE(fw.shell.opened.empty());
    }
    // Ties the click to LinkAddress: both must agree on the same address, or on none.
    EXPECT_EQ(LinkAddress(fw.form, GetParam().link), GetParam().address);
}

INSTANTIATE_TEST_SUITE_P(
    Labels, Links,
    ::testing::Values(
        LinkCase{"EmailShown", ContactLink::Email, "pa3xyz@example.nl", "PA3XYZ", "Stuur PA3XYZ een E-mail.",
                 "Mailto:pa3xyz@example.nl"},
        LinkCase{"EmailEmpty", ContactLink::Email, "", "PA3XYZ", std::nullopt, std::nullopt},
        LinkCase{"EmailOneBlankIsNotEmpty", ContactLink::Email, " ", "PA3XYZ", "Stuur PA3XYZ een E-mail.", "Mailto: "},
        LinkCase{"EmailBeforeFirstSearch", ContactLink::Email, "a@b.nl", "", "Stuur  een E-mail.", "Mailto:a@b.nl"},
        LinkCase{"HomepageShown", ContactLink::Homepage, "www.example.nl/~pa3xyz", "PA3XYZ",
                 "Ga naar de homepage van PA3XYZ.", "http://www.example.nl/~pa3xyz"},
        LinkCase{"HomepageAlreadyPrefixed", ContactLink::Homepage, "http://www.example.nl", "PA3XYZ",
                 "Ga naar de homepage van PA3XYZ.", "http://http://www.example.nl"},
        LinkCase{"HomepageEmpty", ContactLink::Homepage, "", "PA3XYZ", std::nullopt, std::nullopt},
        LinkCase{"HomepageCallSignWithBlank", ContactLink::Homepage, "x.nl", "PA3XY ",
                 "Ga naar de homepage van PA3XY .", "http://x.nl"}),
    [](const auto& info) { return std::string(info.param.name); });

// The tool tip names the call sign being searched at the moment of the hover,
// also after the database redirected the search to a changed call sign.
TEST(Links, ToolTipFollowsTheCurrentCallSign) {
    FakeWindow fw;
    fw.w().lblEmail2 = "a@b.nl";
    fw.form.HuidigeRoepnaam = "PA0OLD";
    EXPECT_EQ(LinkHover(fw.form, ContactLink::Email), "Stuur PA0OLD een E-mail.");
    // Only the call sign changes here, so a tip kept from the first hover would fail the next
    // check.
    fw.form.HuidigeRoepnaam = "PA0NEW";
    EXPECT_EQ(LinkHover(fw.form, ContactLink::Email), "Stuur PA0NEW een E-mail.");
}

}  // namespace
}  // namespace korvex
