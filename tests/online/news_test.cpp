// The news of the Help menu against the simulator's news bulletins, through
// the libcurl transfer.
#include "online/news.hpp"

#include <gtest/gtest.h>

#include "tests/online/online_fixture.hpp"

namespace korvex {
namespace {

using simulator::Fault;
using simulator::Source;
using testing::OnlineTest;

// Each row sets up the simulator's bulletin and fault, runs the news command once and compares the
// single box it shows, then checks that one request for news.txt was made. The rows cover how a
// bulletin is split into title and text, and which answers count as no news.
struct NewsCase {
    const char* name;
    const char* news;  // the simulator's news.txt
    Fault fault;
    bool noServer;
    Text title;
    Text text;  // the whole text, or its beginning when begins is set
    bool begins;
};

void PrintTo(const NewsCase& c, std::ostream* os) { *os << c.name; }

class News : public OnlineTest, public ::testing::WithParamInterface<NewsCase> {};

TEST_P(News, ShowsItsBox) {
    const NewsCase& c = GetParam();
    sim.setNews(c.news);
    sim.setFault(Source::Mervik, c.fault);
    // Stopped before the command runs, so that its connection fails; no request can be expected
    // then.
    if (c.noServer) sim.stop();
    mnuHelpNieuws_Click(form());
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].title, c.title);
    EXPECT_EQ(shown()[0].buttons, Buttons::OK);
    if (c.begins) {
        // Only as many characters as the expected text has are compared; what follows is left
        // open.
        EXPECT_EQ(shown()[0].prompt.substr(0, c.text.size()), c.text);
    } else {
        EXPECT_EQ(shown()[0].prompt, c.text);
    }
    if (!c.noServer) {
        ASSERT_EQ(sim.requests().size(), 1u);
        EXPECT_EQ(sim.requests()[0].path, "/software/korvex/news.txt");
    }
}

const Text kGeenNieuws = "Er is geen nieuws.";

// The first ten characters go into the title and the rest is the text. Sixteen characters thus
// give "14-07-2004" and "Hallo!", and exactly ten give an empty text, which is still news.
// "<!doctype " is ten characters too, so the lower-case page is split like a bulletin. A CR LF
// behind the tenth character stays at the head of the text. In "Caf\xE9-avond" the accented letter
// counts as one character.
INSTANTIATE_TEST_SUITE_P(
    Bulletins, News,
    ::testing::Values(
        NewsCase{"Demo", "demo", Fault::None, false, "Korvex Nieuws 13-07-2004",
                 "Korvex 1.0.23 staat klaar op de site van MERVIK.", true},
        NewsCase{"Empty", "empty", Fault::None, false, "Korvex nieuws", kGeenNieuws, false},
        NewsCase{"TenCharacters", "ten", Fault::None, false, "Korvex Nieuws 14-07-2004", "", false},
        NewsCase{"SixteenCharacters", "sixteen", Fault::None, false, "Korvex Nieuws 14-07-2004", "Hallo!", false},
        NewsCase{"Doctype", "doctype", Fault::None, false, "Korvex nieuws", kGeenNieuws, false},
        NewsCase{"LowerCaseDoctypeIsNews", "lower-doctype", Fault::None, false, "Korvex Nieuws <!doctype ",
                 "html>\n<html><body>Onderhoud</body></html>\n", false},
        NewsCase{"CrLfAtTheEleventhCharacter", "crlf", Fault::None, false, "Korvex Nieuws 14-07-2004",
                 "\r\nVanavond is de site van MERVIK even uit de lucht.", false},
        NewsCase{"AccentInTheTitle", "accent", Fault::None, false, "Korvex Nieuws Caf\xE9-avond",
                 "Vanavond om 20:00 uur een QSL-avond in het caf\xE9 bij het station.", false},
        NewsCase{"NotFoundPage", "demo", Fault::NotFound404, false, "Korvex nieuws", kGeenNieuws, false},
        NewsCase{"ConnectionClosed", "demo", Fault::CloseWithoutAnswer, false, "Korvex nieuws", kGeenNieuws, false},
        NewsCase{"NoServer", "demo", Fault::None, true, "Korvex nieuws", kGeenNieuws, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvex
