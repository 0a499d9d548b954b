// Long texts of the maker's site, from a loopback server through the libcurl
// transfer: the news and each text of an offer are shown cut to what a box
// shows, the cut marked; shorter texts as they are.
#include <gtest/gtest.h>

#include <memory>

#include "engine/version.hpp"
#include "online/news.hpp"
#include "online/shown_text.hpp"
#include "online/update_check.hpp"
#include "tests/online/online_fixture.hpp"
#include "tests/support/maker_site.hpp"

namespace korvex {
namespace {

using testing::LongDescription;
using testing::LongNews;
using testing::MakerSite;

static_assert(version::kMajor == 1 && version::kMinor == 0 && version::kRevision == 22,
              "the descriptions below offer 1.0.23");
static_assert(kMaxShownCharacters == 4000);

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;

struct Length {
    const char* name;
    std::size_t size;  // of the whole file
};

void PrintTo(const Length& l, std::ostream* os) { *os << l.name; }

// A form whose maker's site is a loopback server of the test's own.
class MakerSiteTest : public ::testing::Test {
protected:
    MakerSiteTest() {
        Sites sites;
        sites.mervik = site.host();
        sites.timeoutSeconds = 10;
        online = std::make_unique<testing::OnlineForm>(sites);
    }

    const std::vector<testing::RecordingDialogs::Box>& shown() { return online->dialogs.shown; }

    MakerSite site;
    std::unique_ptr<testing::OnlineForm> online;  // goes before the site
};

class MakerTexts : public MakerSiteTest, public ::testing::WithParamInterface<Length> {};

struct NoDownload : FileDownload {
    void DoFileDownload(const Text&) override {}
};

// The text as the box shows it: the first 4,000 characters and " …".
Text CutAt4000(const Text& text) { return text.substr(0, 4000) + " \x85"; }

TEST_P(MakerTexts, TheNewsIsShownCutBehindItsTitle) {
    const Text news = LongNews(GetParam().size);
    ASSERT_EQ(news.size(), GetParam().size);
    site.setNews(news);
    mnuHelpNieuws_Click(online->form);
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].title, "Korvex Nieuws 24-12-2026");
    EXPECT_EQ(shown()[0].buttons, Buttons::OK);
    EXPECT_EQ(shown()[0].prompt, CutAt4000(news.substr(10)));
}

TEST_P(MakerTexts, EachTextOfTheOfferIsShownCut) {
    const std::size_t textSize = (GetParam().size - LongDescription(0, site.host()).size()) / 3;
    const Text description = LongDescription(textSize, site.host());
    ASSERT_LE(description.size(), GetParam().size);
    site.setUpdate(description);
    const UpdateDescription d = CutUpdateDescription(description);
    ASSERT_EQ(d.text3.size(), textSize);
    NoDownload download;
    mnuHelpUpdate_Click(online->form, download);
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].buttons, Buttons::YesNo);
    EXPECT_EQ(shown()[0].prompt, "Je maakt nu gebruik van versie 1.0.22.\r\n\r\n" + CutAt4000(d.text1) +
                                     CutAt4000(d.text2) + CutAt4000(d.text3));
    EXPECT_EQ(online->form.UpdateURL, d.UpdateURL);
}

INSTANTIATE_TEST_SUITE_P(Files, MakerTexts,
                         ::testing::Values(Length{"SixteenKiB", 16 * KiB}, Length{"OneMiB", MiB},
                                           Length{"SixteenMiBLessOneByte", 16 * MiB - 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Up to 4,000 characters a text is shown as the steps cut it; from the
// 4,001st on it is cut.
struct Edge {
    const char* name;
    std::size_t textSize;
    bool cut;
};

void PrintTo(const Edge& e, std::ostream* os) { *os << e.name; }

class CutEdge : public MakerSiteTest, public ::testing::WithParamInterface<Edge> {
protected:
    Text shownAs(const Text& text) { return GetParam().cut ? CutAt4000(text) : text; }
};

TEST_P(CutEdge, News) {
    const Text news = LongNews(10 + GetParam().textSize);
    site.setNews(news);
    mnuHelpNieuws_Click(online->form);
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].prompt, shownAs(news.substr(10)));
    EXPECT_EQ(shown()[0].title, "Korvex Nieuws 24-12-2026");
}

TEST_P(CutEdge, Offer) {
    const Text description = LongDescription(GetParam().textSize, site.host());
    site.setUpdate(description);
    const UpdateDescription d = CutUpdateDescription(description);
    NoDownload download;
    mnuHelpUpdate_Click(online->form, download);
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].prompt, "Je maakt nu gebruik van versie 1.0.22.\r\n\r\n" + shownAs(d.text1) +
                                     shownAs(d.text2) + shownAs(d.text3));
}

INSTANTIATE_TEST_SUITE_P(Lengths, CutEdge,
                         ::testing::Values(Edge{"Empty", 0, false}, Edge{"FourThousand", 4000, false},
                                           Edge{"FourThousandAndOne", 4001, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvex
