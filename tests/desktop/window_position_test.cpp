// The window position store and caption: what Initialisatie reads from
// korvex.ini into the window, and what the query-unload step writes back.
#include <gtest/gtest.h>

#include "desktop/desktop_services.hpp"
#include "tests/support/desktop_fakes.hpp"

namespace korvex {
namespace {

using testing::FakeDesktop;
using testing::FakeFormWindow;
using testing::FileBytes;
using testing::WriteBytes;

struct Stored {
    const char* name;
    std::optional<std::string> file;  // nothing: no settings file
    double left, top;                 // where the window then stands
    friend void PrintTo(const Stored& s, std::ostream* os) { *os << s.name; }
};

class StoredPosition : public ::testing::TestWithParam<Stored> {};

TEST_P(StoredPosition, PlacesTheWindowAndSetsTheCaption) {
    FakeDesktop f;
    if (GetParam().file) WriteBytes(f.desktop.places.settings, *GetParam().file);
    Initialisatie(f.desktop);
    EXPECT_EQ(f.desktop.IniBestand, (f.dir / "korvex.ini").string());
    EXPECT_EQ(f.window.left, GetParam().left);
    EXPECT_EQ(f.window.top, GetParam().top);
    EXPECT_EQ(f.window.caption, "Korvex versie 1.0.22 ");
}

// A value that is empty or no number keeps 250 for its key, and the start
// goes on. A position off every screen is applied as it stands.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredPosition,
    ::testing::Values(Stored{"NoFile", std::nullopt, 250, 250}, Stored{"NoKeys", "[SCREENPOS]\n", 250, 250},
                      Stored{"Stored", "[SCREENPOS]\nLEFT=375\nTOP=1500\n", 375, 1500},
                      Stored{"LeftOfTheScreen", "[SCREENPOS]\r\nLEFT=-120\r\nTOP=0\r\n", -120, 0},
                      Stored{"NamesInAnotherCase", "[screenpos]\nleft=375\ntop=45\n", 375, 45},
                      Stored{"EmptyValue", "[SCREENPOS]\nLEFT=\nTOP=900\n", 250, 900},
                      Stored{"NotANumber", "[SCREENPOS]\nLEFT=900\nTOP=abc\n", 900, 250},
                      Stored{"NumberWithTextBehind", "[SCREENPOS]\nLEFT=375px\nTOP=12,5\n", 250, 250},
                      Stored{"NotFinite", "[SCREENPOS]\nLEFT=inf\nTOP=nan\n", 250, 250},
                      Stored{"BeyondAnyPosition", "[SCREENPOS]\nLEFT=1e30\nTOP=" + std::string(254, '9') + "\n", 250,
                             250},
                      Stored{"Fraction", "[SCREENPOS]\nLEFT=375.5\nTOP=1.5e3\n", 375.5, 1500},
                      Stored{"FarOffEveryScreen", "[SCREENPOS]\nLEFT=-3000000\nTOP=90000000\n", -3000000, 90000000}),
    [](const auto& info) { return std::string(info.param.name); });

struct Closing {
    const char* name;
    double left, top;  // of the normal window
    bool minimised;
    std::string stored;  // the file afterwards
    friend void PrintTo(const Closing& c, std::ostream* os) { *os << c.name; }
};

class PositionAtClose : public ::testing::TestWithParam<Closing> {};

TEST_P(PositionAtClose, IsWrittenAsWholeTwips) {
    FakeDesktop f;
    Initialisatie(f.desktop);
    f.window.left = GetParam().left;
    f.window.top = GetParam().top;
    f.window.minimised = GetParam().minimised;
    Form_QueryUnload(f.desktop);
    EXPECT_FALSE(f.window.minimised);
    EXPECT_EQ(FileBytes(f.desktop.places.settings), GetParam().stored);
    EXPECT_EQ(f.window.unloads, 0) << "the closing goes on by itself";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PositionAtClose,
    ::testing::Values(Closing{"Normal", 375, 1500, false, "[SCREENPOS]\nLEFT=375\nTOP=1500\n"},
                      Closing{"LeftOfTheScreen", -120, 30, false, "[SCREENPOS]\nLEFT=-120\nTOP=30\n"},
                      Closing{"FractionsToTheNearestWhole", 375.4, -120.6, false, "[SCREENPOS]\nLEFT=375\nTOP=-121\n"},
                      Closing{"HalfRoundsAwayFromZero", 0.5, -0.4, false, "[SCREENPOS]\nLEFT=1\nTOP=0\n"},
                      Closing{"MinimisedStoresTheNormalWindow", 600, 300, true, "[SCREENPOS]\nLEFT=600\nTOP=300\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PositionStore, AFirstRunCreatesTheFileAtClose) {
    FakeDesktop f;
    Initialisatie(f.desktop);
    EXPECT_FALSE(FileBytes(f.desktop.places.settings));
    Form_QueryUnload(f.desktop);
    EXPECT_EQ(FileBytes(f.desktop.places.settings), "[SCREENPOS]\nLEFT=250\nTOP=250\n");
}

// The file is read at start and written at close, nothing in between: a
// value changed by hand meanwhile is overwritten; what else the file holds
// stays.
TEST(PositionStore, TheCloseWritesOverAChangeByHandAndKeepsTheRest) {
    FakeDesktop f;
    WriteBytes(f.desktop.places.settings, "[SCREENPOS]\r\nLEFT=375\r\nTOP=1500\r\n");
    Initialisatie(f.desktop);
    WriteBytes(f.desktop.places.settings, "; eigen\r\n[SCREENPOS]\r\nLEFT=9\r\nTOP=9\r\n[EIGEN]\r\nX=1\r\n");
    Form_QueryUnload(f.desktop);
    EXPECT_EQ(FileBytes(f.desktop.places.settings),
              "; eigen\r\n[SCREENPOS]\r\nLEFT=375\r\nTOP=1500\r\n[EIGEN]\r\nX=1\r\n");
}

TEST(PositionStore, AFailingWriteGoesUnnoticed) {
    FakeDesktop f;
    WriteBytes(f.dir / "plain", "");
    Desktop d{f.fake.form, f.window, f.editor, testing::PlacesIn(f.dir / "plain"), {}};
    Initialisatie(d);
    EXPECT_NO_THROW(Form_QueryUnload(d));
    EXPECT_EQ(f.window.left, 250);
}

}  // namespace
}  // namespace korvex
