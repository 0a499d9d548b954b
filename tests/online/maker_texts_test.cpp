// Long texts of the maker's site, from a loopback server through the libcurl
// transfer: the news and each text of an offer are shown cut to what a box
// shows, the cut marked; shorter texts as they are.
#include <gtest/gtest.h>

#include <memory>

#include "engine/shown_text.hpp"
#include "engine/version.hpp"
#include "online/news.hpp"
#include "online/update_check.hpp"
#include "tests/online/online_fixture.hpp"
#include "tests/support/maker_site.hpp"

namespace korvex {
namespace {

using testing::MakerFiles;
using testing::MakerSite;
using testing::MakerTextSize;

static_assert(version::kMajor == 1 && version::kMinor == 0 && version::kRevision == 22,
              "the descriptions offer 1.0.23");
static_assert(kMaxShownCharacters == 4000);

// A form whose maker's site is a loopback server of the test's own, with
// the files of one size.
class MakerTexts : public ::testing::TestWithParam<MakerTextSize> {
protected:
    MakerTexts() {
        Sites sites;
        sites.mervik = site.host();
        sites.timeoutSeconds = 10;
        online = std::make_unique<testing::OnlineForm>(sites);
    }

    const std::vector<testing::RecordingDialogs::Box>& shown() { return online->dialogs.shown; }

    MakerSite site;
    const MakerFiles files = testing::MakerFilesOf(GetParam(), site.host());
    std::unique_ptr<testing::OnlineForm> online;  // goes before the site
};

struct NoDownload : FileDownload {
    void DoFileDownload(const Text&) override {}
};

TEST_P(MakerTexts, TheNewsIsShownCutBehindItsTitle) {
    ASSERT_EQ(files.news.size(), GetParam().wholeFile ? GetParam().size : 10 + GetParam().size);
    site.setNews(files.news);
    mnuHelpNieuws_Click(online->form);
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].title, "Korvex Nieuws 24-12-2026");
    EXPECT_EQ(shown()[0].buttons, Buttons::OK);
    EXPECT_EQ(shown()[0].prompt, files.newsShown);
}

TEST_P(MakerTexts, EachTextOfTheOfferIsShownCut) {
    if (GetParam().wholeFile) {
        ASSERT_LE(files.description.size(), GetParam().size);
    }
    site.setUpdate(files.description);
    const UpdateDescription d = CutUpdateDescription(files.description);
    ASSERT_EQ(d.text3.size(), files.offerTextSize);
    NoDownload download;
    mnuHelpUpdate_Click(online->form, download);
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].buttons, Buttons::YesNo);
    EXPECT_EQ(shown()[0].prompt, files.offerShown);
    EXPECT_EQ(online->form.UpdateURL, d.UpdateURL);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MakerTexts, ::testing::ValuesIn(testing::kMakerTextSizes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvex
