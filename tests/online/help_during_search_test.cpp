// The news and the update check while a search waits for the association
// callbook: both use the other transfer, and the search goes on undisturbed.
#include <gtest/gtest.h>

#include "engine/chain.hpp"
#include "online/news.hpp"
#include "online/update_check.hpp"
#include "tests/online/online_fixture.hpp"

namespace korvex {
namespace {

using simulator::Fault;
using simulator::Source;
using testing::OnlineTest;
using Clock = std::chrono::steady_clock;

// A typed call sign starts a search whose callbook answer is held back, and the news and the
// update check run on the same form in that gap. The loop then runs until the search has ended,
// and the labels and boxes show that both sides got their own results.
class HelpDuringSearch : public OnlineTest {};

TEST_F(HelpDuringSearch, NewsAndUpdateCheckRunWhileTheCallbookIsAwaited) {
    // The delay keeps the search open: the two menu commands have to finish within these 1500 ms,
    // or the check that it is still searching can fail.
    sim.setSlowAnswerDelayMs(1500);
    sim.setFault(Source::Veron, Fault::SlowAnswer);
    sim.setUpdateDescription("current");
    for (const char c : Text("PA3XYZ")) TypeKey(form(), c);
    ASSERT_TRUE(form().searching());
    // searching() alone does not show that the callbook was asked, so the test waits for the
    // request itself.
    const auto associationAsked = [&] {
        for (const auto& request : sim.requests()) {
            if (request.source == Source::Veron) return true;
        }
        return false;
    };
    ASSERT_TRUE(online->loop.runUntil(associationAsked, Clock::now() + std::chrono::seconds(10)));

    mnuHelpNieuws_Click(form());
    NoFileDownload none;
    mnuHelpUpdate_Click(form(), none);
    EXPECT_TRUE(form().searching()) << "the callbook answer is still on its way";
    ASSERT_EQ(shown().size(), 2u);
    EXPECT_EQ(shown()[0].title, "Korvex Nieuws 13-07-2004");
    EXPECT_EQ(shown()[1].prompt, "Er is geen update beschikbaar!");

    ASSERT_TRUE(online->loop.runUntil([&] { return !form().searching(); }, Clock::now() + std::chrono::seconds(10)));
    const simulator::CallSignInfo* info = simulator::FindCallSign("PA3XYZ");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(form().weergave.lblNaam2.get(), info->lblNaam2);
    EXPECT_EQ(form().weergave.lblTelefoon2.get(), info->lblTelefoon2);
    EXPECT_EQ(form().weergave.lblVoortgang.get(), "Zoeken gereed");
    EXPECT_EQ(shown().size(), 2u);
}

}  // namespace
}  // namespace korvex
