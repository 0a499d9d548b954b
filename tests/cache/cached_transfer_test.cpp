// The transfer over the page cache, on a fake source: what is kept and
// what is not, and that the procedures see of an answer from the cache
// what they see of one from the source.
#include "cache/cached_transfer.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "headless/headless_event_loop.hpp"
#include "tests/support/fakes.hpp"
#include "tests/support/temp_directory.hpp"

namespace korvex::cache {
namespace {

using testing::FakeTransfer;

// With one host for the sources listed here, only the path tells a search page from another page.
// The rows News and OtherPathOfASourceHost below rest on that.
const Sites kSites = [] {
    Sites sites;
    for (std::string* host :
         {&sites.ezat, &sites.kadolt, &sites.satalias, &sites.veron, &sites.telefoongids, &sites.vrza, &sites.mervik}) {
        *host = "127.0.0.1:8080";  // one host for all, as a simulator has it
    }
    return sites;
}();

const Text kRegistry = "http://127.0.0.1:8080/callbook/cgi-bin/callboek.cgi?action=submit&taal=NL&roepnaam=PA3XYZ";
const Text kCallbook = "http://127.0.0.1:8080/cgi-bin/clbk.cgi";
const Text kHeaders = "user-agent:Mozilla/4.0 (compatible;MSIE 6.0; Windows NT 5.1)\r\n";

// The cache over a fake source, with a store in memory.
class OverAFakeSource : public ::testing::Test {
protected:
    // Each test starts in Read, the use that both answers from the cache and keeps what the source
    // answers.
    OverAFakeSource() { cache.setUse(CacheUse::Read); }

    // The states reported, and the chunks read on each report of 12.
    void recordReports() {
        // Reading to the empty chunk also makes an answer of the source fit to be kept, so a test
        // that calls this fills the cache as a side effect. States other than a completion are
        // recorded but read nothing.
        transfer.StateChanged = [this](int state) {
            states.push_back(state);
            if (state != icResponseCompleted) return;
            Text whole;
            // The empty chunk ends the loop before it is recorded, so chunks holds only the sizes
            // of chunks with text in them.
            for (Text chunk; !(chunk = transfer.GetChunk(1024, icString)).empty();) {
                chunks.push_back(chunk.size());
                whole += chunk;
            }
            bodies.push_back(whole);
        };
    }

    // The order of these members matters: cache and transfer refer to the loop, source, status and
    // store, which are therefore built before them and destroyed after them.
    HeadlessEventLoop loop;
    FakeTransfer source;
    int status = 200;
    PageStore store{StoreLimits{}};
    PageCache cache{&store, SearchSourceAddresses(kSites), &loop};
    // The status is fetched through a call, so a test can change the field between requests and
    // the transfer sees the new value.
    CachedTransfer transfer{source, [this] { return status; }, cache, loop};

    std::vector<int> states;
    std::vector<std::size_t> chunks;
    std::vector<Text> bodies;
};

// One answer of the source, and whether a second request for the same address may be served
// without the source.
struct Answer {
    const char* name;
    Text url;
    int status;
    Text body;
    int failure;  // the source fails with this number instead of answering
    bool kept;
    friend void PrintTo(const Answer& a, std::ostream* os) { *os << a.name; }
};

class WhatIsKept : public OverAFakeSource, public ::testing::WithParamInterface<Answer> {};

// Asked twice, the source answers the second time unless the first answer
// was kept.
TEST_P(WhatIsKept, OnlyWholeAnswersWithStatus200OfTheSearchSources) {
    const Answer& a = GetParam();
    // The page function runs on each request that reaches the source, so a row with a failure
    // throws on the second request as well.
    source.page = [&](const Text&) -> Text {
        if (a.failure != 0) throw StepFailure(a.failure, "failed");
        return a.body;
    };
    status = a.status;
    // For a kept row the second pass gets its text from the cache, so the same check also shows
    // that the body comes back unchanged.
    for (int time = 0; time < 2; ++time) {
        if (a.failure != 0) {
            EXPECT_THROW(transfer.OpenURL(a.url), StepFailure);
        } else {
            EXPECT_EQ(transfer.OpenURL(a.url), a.body);
        }
    }
    // A kept answer leaves one request at the source, the first. asked() has to agree, and it also
    // counts requests that fail or whose address is not kept: it is 2 for TimedOut and for News.
    EXPECT_EQ(source.opened.size(), a.kept ? 1u : 2u);
    EXPECT_EQ(cache.asked(), a.kept ? 1 : 2);
}

// Each row that is not kept breaks one rule: the status, an empty body, a failure, or an address
// that is no search page. The path ending in ".bak" shows that beginning like a source's path is
// not enough. The row names become test names, so they hold letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Answers, WhatIsKept,
    ::testing::Values(
        Answer{"Registry", kRegistry, 200, "<html>Vergunning</html>", 0, true},
        Answer{"Database", "http://127.0.0.1:8080/cgi-bin//fse/free-search.cgi?keywords=PA3XYZ", 200, "page", 0, true},
        Answer{"AliasDirectory", "http://127.0.0.1:8080/cgi-bin/testalias?callsign=PE1ALI", 200, "alias", 0, true},
        Answer{"PhoneDirectory", "http://127.0.0.1:8080/wit/scripts/dtgi.dll/white?iname=X", 200, "phone", 0, true},
        Answer{"NotFound", kRegistry, 404, "Object not found!", 0, false},
        Answer{"ServerError", kRegistry, 500, "<h1>500</h1>", 0, false}, Answer{"NoBody", kRegistry, 200, "", 0, false},
        Answer{"TimedOut", kRegistry, 0, "", transfer_failure::kTimedOut, false},
        Answer{"TooLarge", kRegistry, 0, "", transfer_failure::kTooLarge, false},
        Answer{"CutShort", kRegistry, 0, "", transfer_failure::kConnectionClosed, false},
        Answer{"News", "http://127.0.0.1:8080/software/korvex/news.txt", 200, "Nieuws", 0, false},
        Answer{"UpdateDescription", "http://127.0.0.1:8080/software/korvex/korvexupd.txt", 200, "MAJ=1", 0, false},
        Answer{"OtherPathOfASourceHost", "http://127.0.0.1:8080/callbook/cgi-bin/callboek.cgi.bak", 200, "x", 0,
               false}),
    [](const auto& info) { return std::string(info.param.name); });

// One use of the cache and its two independent effects: whether it reads kept pages, and whether
// it keeps new ones.
struct Use {
    const char* name;
    CacheUse use;
    bool asksAgain;  // a page kept before is asked of the source again
    bool keeps;      // what the source answers is kept
    friend void PrintTo(const Use& u, std::ostream* os) { *os << u.name; }
};

class EachUse : public OverAFakeSource, public ::testing::WithParamInterface<Use> {};

// The requests at the source add up as follows. The first call makes 1. Under the tested use, the
// known page adds 0 or 1 and the other page adds 1, so 2 for Read and 3 for Refresh and Off. Back
// in Read, the other page adds 1 only if it was not kept: 2 for Read, 3 for Refresh, 4 for Off.
TEST_P(EachUse, ReadsAndKeepsAsItSays) {
    source.page = [](const Text& url) { return "page of " + url; };
    // One more character in the query makes another request, which nothing has asked for before
    // the use is changed.
    const Text other = kRegistry + "0";
    EXPECT_EQ(transfer.OpenURL(kRegistry), "page of " + kRegistry);  // kept, in Read

    cache.setUse(GetParam().use);
    EXPECT_EQ(transfer.OpenURL(kRegistry), "page of " + kRegistry);
    EXPECT_EQ(transfer.OpenURL(other), "page of " + other);
    EXPECT_EQ(source.opened.size(), GetParam().asksAgain ? 3u : 2u);

    // Back in Read, the cache shows whether the page asked for under the tested use was kept.
    // Under Off itself that could not be seen, since Off asks the source anyway.
    cache.setUse(CacheUse::Read);
    EXPECT_EQ(transfer.OpenURL(other), "page of " + other);
    EXPECT_EQ(source.opened.size(), (GetParam().asksAgain ? 3u : 2u) + (GetParam().keeps ? 0u : 1u));
}

INSTANTIATE_TEST_SUITE_P(Uses, EachUse,
                         ::testing::Values(Use{"Read", CacheUse::Read, false, true},
                                           Use{"Refresh", CacheUse::Refresh, true, true},
                                           Use{"Off", CacheUse::Off, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The callbook's answer from the cache: Execute returns at once; the
// completion comes once, later, from the event loop; the body comes in the
// chunks asked for, then "".
TEST_F(OverAFakeSource, AnExecuteAnsweredFromTheCacheReportsThroughTheEventLoop) {
    recordReports();
    const Text body(2500, 'v');
    transfer.Execute(kCallbook, "POST", "call=PA3XYZ", kHeaders);
    // The fake source reports inside this call, so the states can be checked before the loop is
    // pumped. The handler reads the body to its end here, and that is what gets it kept.
    source.complete(body);
    ASSERT_EQ(states, (std::vector<int>{icResponseCompleted}));
    ASSERT_EQ(bodies, (std::vector<Text>{body}));
    // Emptied so that the checks below see only what the cache's answer reports.
    states.clear();
    chunks.clear();
    bodies.clear();
    loop.pump();  // the store is written

    // The method is in lower case this time and the answer is still found, so the case of the
    // method does not make another request.
    transfer.Execute(kCallbook, "post", "call=PA3XYZ", kHeaders);
    EXPECT_TRUE(states.empty()) << "never inside the call that asked";
    EXPECT_EQ(source.executed.size(), 1u);
    loop.pump();
    EXPECT_EQ(states, (std::vector<int>{icResponseCompleted}));
    // The 2500 characters come as two full chunks of 1024 and the remaining 452.
    EXPECT_EQ(chunks, (std::vector<std::size_t>{1024, 1024, 452}));
    EXPECT_EQ(bodies, (std::vector<Text>{body}));
    // After an answer from the cache the transfer shows no failure: number 0 and no text.
    EXPECT_EQ(transfer.ResponseCode(), 0);
    EXPECT_EQ(transfer.ResponseInfo(), "");
    loop.pump();
    EXPECT_EQ(states.size(), 1u) << "reported once";
    // The handler has read the body to its end, so one more read gives the empty chunk again
    // rather than the body from its start.
    EXPECT_EQ(transfer.GetChunk(1024, icString), "");

    // Another form posted is another request.
    transfer.Execute(kCallbook, "POST", "call=PA3XY", kHeaders);
    EXPECT_EQ(source.executed.size(), 2u);
}

TEST_F(OverAFakeSource, AnExecuteWhileAnAnswerOfTheCacheIsOnItsWayIsRefusedAsBusy) {
    transfer.Execute(kCallbook, "POST", "call=PA3XYZ", kHeaders);
    source.complete("callbook page");  // nobody reads it: not kept
    transfer.Execute(kCallbook, "POST", "call=PA3XYZ", kHeaders);
    // The handler is set only now, so the second answer is the first one read to its end, and the
    // third request finds it in the cache.
    recordReports();
    source.complete("callbook page");
    transfer.Execute(kCallbook, "POST", "call=PA3XYZ", kHeaders);  // answered from the cache
    try {
        transfer.Execute(kCallbook, "POST", "call=PE1ALI", kHeaders);
        FAIL() << "accepted while busy";
    } catch (const StepFailure& failure) {
        EXPECT_EQ(failure.number(), transfer_failure::kBusy);
    }
    // The two are the first two requests. The third was answered from the cache and the fourth was
    // refused.
    EXPECT_EQ(source.executed.size(), 2u) << "the one refused went nowhere";
    // The refusal must not disturb the answer already on its way, which is still delivered here.
    loop.pump();
    EXPECT_EQ(bodies.back(), "callbook page");
}

// One way for the source to answer and for the handler to read. The body has 3000 characters, so
// it comes in chunks of 1024, 1024 and 952, then the empty one; two chunks read leave 952
// characters unread.
struct SourceAnswer {
    const char* name;
    int status;
    bool failed;     // state 11
    int chunksRead;  // before the handler stops reading (-1: to the end)
    bool kept;
    friend void PrintTo(const SourceAnswer& a, std::ostream* os) { *os << a.name; }
};

class AnExecuteAtTheSource : public OverAFakeSource, public ::testing::WithParamInterface<SourceAnswer> {};

// The source's report is passed on as it comes; its answer is kept once it
// has been read to its end, whole and with status 200.
TEST_P(AnExecuteAtTheSource, IsPassedOnAndKeptOnlyWhenReadWhole) {
    const SourceAnswer& a = GetParam();
    status = a.status;
    std::vector<Text> read;
    transfer.StateChanged = [&](int state) {
        states.push_back(state);
        if (state != icResponseCompleted) return;
        // With -1 the count never ends the loop, only the empty chunk does. Reading that chunk is
        // how the transfer learns that the body was read whole.
        for (int n = 0; a.chunksRead < 0 || n < a.chunksRead; ++n) {
            read.push_back(transfer.GetChunk(1024, icString));
            if (read.back().empty()) break;
        }
    };
    transfer.Execute(kCallbook, "POST", "call=PA3XYZ", kHeaders);
    const Text body(3000, 'b');
    if (a.failed) {
        source.fail(transfer_failure::kCannotConnect, "Geen verbinding met de host: refused");
        EXPECT_EQ(transfer.ResponseCode(), transfer_failure::kCannotConnect);
        EXPECT_EQ(transfer.ResponseInfo(), "Geen verbinding met de host: refused");
    } else {
        source.complete(body);
        // This holds for status 404 too: the handler gets the body whatever the status, which
        // decides only about keeping.
        EXPECT_EQ(read.front(), body.substr(0, 1024));
    }
    // Checked before the loop is pumped: a report from the source is passed on at once, and a
    // failure gives the error state alone with no completion after it.
    EXPECT_EQ(states, (std::vector<int>{a.failed ? icError : icResponseCompleted}));
    loop.pump();

    transfer.Execute(kCallbook, "POST", "call=PA3XYZ", kHeaders);
    EXPECT_EQ(source.executed.size(), a.kept ? 1u : 2u);
}

INSTANTIATE_TEST_SUITE_P(Answers, AnExecuteAtTheSource,
                         ::testing::Values(SourceAnswer{"ReadWhole", 200, false, -1, true},
                                           SourceAnswer{"ReadInPart", 200, false, 2, false},
                                           SourceAnswer{"NotFound", 404, false, -1, false},
                                           SourceAnswer{"Failed", 0, true, -1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A lost chunk must spoil the answer for good. The second loop in the handler reads on to the
// empty chunk, which looks like a body read whole; if the transfer forgot the earlier failure, it
// would keep a page with a hole in it.
TEST_F(OverAFakeSource, AChunkThatFailsAtTheSourceLeavesNothingKept) {
    source.failingReads = {2};
    std::optional<int> failure;
    transfer.StateChanged = [&](int) {
        try {
            while (!transfer.GetChunk(1024, icString).empty()) {
            }
        } catch (const StepFailure& f) {
            failure = f.number();
        }
        while (!transfer.GetChunk(1024, icString).empty()) {  // the rest, after the failure
        }
    };
    transfer.Execute(kCallbook, "POST", "call=PA3XYZ", kHeaders);
    source.complete(Text(3000, 'c'));
    EXPECT_EQ(failure, transfer_failure::kConnectionClosed);
    loop.pump();
    transfer.Execute(kCallbook, "POST", "call=PA3XYZ", kHeaders);
    EXPECT_EQ(source.executed.size(), 2u);
}

// A "newcall=" answer starts the next search from inside the handler: the
// next post, answered from the cache too, is reported on its own, later.
TEST_F(OverAFakeSource, ARequestFromInsideTheHandlerIsReportedAfterIt) {
    const Text first = "Address      newcall=PA9NEW\tCity", second = "Address      Havenweg 8\tCity";
    // This first handler only reads, so that both answers are kept before the real check begins.
    transfer.StateChanged = [&](int) {
        while (!transfer.GetChunk(1024, icString).empty()) {
        }
    };
    for (const auto& [call, body] : {std::pair{"call=PA9OLD", first}, std::pair{"call=PA9NEW", second}}) {
        transfer.Execute(kCallbook, "POST", call, kHeaders);
        source.complete(body);
    }
    loop.pump();
    std::vector<Text> seen;
    transfer.StateChanged = [&](int) {
        Text whole;
        for (Text chunk; !(chunk = transfer.GetChunk(1024, icString)).empty();) whole += chunk;
        seen.push_back(whole);
        // Only the first report posts again. Without this condition each report would start
        // another request and the chain would not end.
        if (seen.size() == 1) {
            // A post made here is accepted, while one made before the report would be refused as
            // busy.
            transfer.Execute(kCallbook, "POST", "call=PA9NEW", kHeaders);
            EXPECT_EQ(seen.size(), 1u) << "not inside the handler that asked";
        }
    };
    transfer.Execute(kCallbook, "POST", "call=PA9OLD", kHeaders);
    // Pumped twice, so the test does not depend on whether one pump also runs work that was added
    // during it.
    loop.pump();
    loop.pump();
    EXPECT_EQ(seen, (std::vector<Text>{first, second}));
    EXPECT_EQ(source.executed.size(), 2u);
}

TEST_F(OverAFakeSource, AnAnswerOnItsWayWhenTheTransferGoesIsDropped) {
    transfer.StateChanged = [&](int) {
        while (!transfer.GetChunk(1024, icString).empty()) {
        }
    };
    transfer.Execute(kCallbook, "POST", "call=PA3XYZ", kHeaders);
    source.complete("page");
    loop.pump();
    int reports = 0;
    {
        // This second transfer shares the cache, so its request is answered with what the first
        // one kept. Its report is still waiting in the loop when the block ends and the transfer
        // is destroyed.
        CachedTransfer other(
            source, [] { return 200; }, cache, loop);
        other.StateChanged = [&](int) { ++reports; };
        other.Execute(kCallbook, "POST", "call=PA3XYZ", kHeaders);
    }
    // The loop outlives the transfer. Whatever is still queued must not call into the destroyed
    // object or its handler.
    loop.pump();
    EXPECT_EQ(reports, 0);
}

}  // namespace
}  // namespace korvex::cache
