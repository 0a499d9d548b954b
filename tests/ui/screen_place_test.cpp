// Where the window stands on the screens there are: wholly on one of them,
// moved the least distance from where it was stored.
#include <gtest/gtest.h>

#include "ui/screen_place.hpp"

namespace korvex {
namespace {

// The window's outer frame, as the window manager draws it.
const QSize kWindow(442, 341);

ScreenArea Whole(const QRect& screen) { return {screen, screen}; }

// A laptop screen and a larger monitor to its right, the laptop primary.
const QList<ScreenArea> kTwoScreens{Whole(QRect(0, 0, 1280, 800)), Whole(QRect(1280, 0, 1920, 1080))};

struct PlaceCase {
    const char* name;
    QList<ScreenArea> screens;
    QPoint at;
    QPoint placed;
    friend void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }
};

class Placing : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(Placing, PutsTheWholeWindowOnOneScreen) {
    const PlaceCase& c = GetParam();
    EXPECT_EQ(PlaceOnAScreen(QRect(c.at, kWindow), c.screens), c.placed);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, Placing,
    ::testing::Values(
        PlaceCase{"WhollyOnTheScreen", {Whole(QRect(0, 0, 1024, 768))}, QPoint(100, 200), QPoint(100, 200)},
        // 900,700 on 1024 x 768: only the menu bar showed.
        PlaceCase{"OverTheBottomRightCorner", {Whole(QRect(0, 0, 1024, 768))}, QPoint(900, 700), QPoint(582, 427)},
        PlaceCase{"LeftOfAndAboveTheScreen", {Whole(QRect(0, 0, 1024, 768))}, QPoint(-120, -5), QPoint(0, 0)},
        // A panel along the bottom and one along the top: what they take is no
        // room for the window.
        PlaceCase{"AboveABottomPanel",
                  {{QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 738)}},
                  QPoint(300, 500),
                  QPoint(300, 397)},
        PlaceCase{
            "UnderATopPanel", {{QRect(0, 0, 1024, 768), QRect(0, 24, 1024, 744)}}, QPoint(300, 0), QPoint(300, 24)},
        // Stored at scale 1, shown at scale 2: 1024 x 768 is 512 x 384.
        PlaceCase{"StoredAtAnotherScale", {Whole(QRect(0, 0, 512, 384))}, QPoint(300, 200), QPoint(70, 43)},
        // Larger than the screen: its title bar and menu bar show.
        PlaceCase{"LargerThanTheScreen", {Whole(QRect(0, 0, 400, 300))}, QPoint(50, 50), QPoint(0, 0)},
        PlaceCase{"WhollyOnTheSecondScreen", kTwoScreens, QPoint(2000, 600), QPoint(2000, 600)},
        PlaceCase{"MostlyOnTheFirst", kTwoScreens, QPoint(1000, 100), QPoint(838, 100)},
        PlaceCase{"MostlyOnTheSecond", kTwoScreens, QPoint(1200, 100), QPoint(1280, 100)},
        // Below the laptop, beside the larger monitor: on the monitor it overlaps.
        PlaceCase{"BelowTheSmallerScreen", kTwoScreens, QPoint(1100, 900), QPoint(1280, 739)},
        // On no screen at all: the primary one.
        PlaceCase{"OnNoScreen", kTwoScreens, QPoint(5000, 3000), QPoint(838, 459)},
        PlaceCase{"OnNoScreenWithThePrimaryOnTheRight",
                  {Whole(QRect(1280, 0, 1920, 1080)), Whole(QRect(0, 0, 1280, 800))},
                  QPoint(-3000, 2000),
                  QPoint(1280, 739)},
        PlaceCase{"NoScreens", {}, QPoint(900, 700), QPoint(900, 700)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvex
