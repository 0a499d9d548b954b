// libcurl as the transfer and the download find it at run time: one that
// cannot be used, or that refuses an option they set, fails every request
// before anything is asked, and says why.
#include <curl/curl.h>
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <ostream>
#include <string>

#include "engine/transfer.hpp"
#include "headless/headless_event_loop.hpp"
#include "tests/support/loopback_server.hpp"
#include "transport/curl_download.hpp"
#include "transport/curl_transfer.hpp"

namespace korvex {
namespace {

using namespace transfer_failure;
using testing::LoopbackServer;

// A site that counts the requests that reach it.
struct CountingSite {
    // Raised by the server's handlers while the test's thread reads it, hence atomic. It stands
    // before server, so it is ready before the first request and outlives the last.
    std::atomic<int> requests = 0;
    LoopbackServer server{[this](httplib::Server& s) {
        const auto answer = [this](const httplib::Request&, httplib::Response& res) {
            // Counted before the answer is filled in, so whoever has received the page can rely on
            // the count including that request.
            ++requests;
            res.set_content("pagina", "text/plain");
        };
        // One handler for both methods: OpenURL and the download fetch the page with GET, Execute
        // sends POST.
        s.Get("/page", answer);
        s.Post("/page", answer);
    }};
    std::string url() const { return server.url("/page"); }
};

// What a request raised: its number and its words, or nothing.
struct Raised {
    std::optional<int> number;
    std::string what;
};

template <class Request>
Raised RaisedBy(Request&& request) {
    try {
        request();
    } catch (const StepFailure& failure) {
        return {failure.number(), failure.what()};
    }
    return {};
}

// The failure of an Execute: raised at once, or reported as state 11.
Raised ExecuteFailure(HeadlessEventLoop& loop, CurlTransfer& transfer, const std::string& url) {
    Raised reported;
    // Takes the place of any handler the caller had set. It writes the failure number for icError
    // and 0 for another state, so a request that goes well yields 0 and not an empty number.
    transfer.StateChanged = [&](int state) {
        reported.number = state == icError ? transfer.ResponseCode().value() : 0;
        reported.what = transfer.ResponseInfo();
    };
    const Raised raised = RaisedBy([&] { transfer.Execute(url, "POST", "call=PA3XYZ", ""); });
    // Waits only if Execute returned normally; after an exception no state is expected, and
    // waiting would cost the full ten seconds.
    if (!raised.number) {
        EXPECT_TRUE(loop.runUntil([&] { return reported.number.has_value(); },
                                  HeadlessEventLoop::Clock::now() + std::chrono::seconds(10)));
    }
    // The handler refers to reported, which ends with this function, so it must be gone before the
    // return.
    transfer.StateChanged = nullptr;
    return raised.number ? raised : reported;
}

// ---------------------------------------------------------------------------
// A library that cannot be used.

struct UnusableCase {
    const char* name;
    const char* file;
    const char* why;  // what each failure says
    // Lets GoogleTest show the case by its name in a failure instead of by its raw bytes.
    friend void PrintTo(const UnusableCase& c, std::ostream* os) { *os << c.name; }
};

class UnusableLibrary : public ::testing::TestWithParam<UnusableCase> {};

TEST_P(UnusableLibrary, FailsEveryTransferAndDownloadAndSaysWhy) {
    const UnusableCase& c = GetParam();
    CountingSite site;
    HeadlessEventLoop loop;
    TransferOptions transferOptions{1000, 1000};
    transferOptions.library = c.file;
    // Building the transfer and the download must succeed even with an unusable library: the
    // failure belongs to each request, where it can be caught and shown.
    CurlTransfer transfer(loop, transferOptions);
    DownloadOptions downloadOptions;
    downloadOptions.library = c.file;
    CurlDownload download(loop, downloadOptions);
    int states = 0;
    transfer.StateChanged = [&states](int) { ++states; };

    // The second round shows that the failure lasts: a request after a failed one gets the same
    // number and reason, and not a half-loaded library.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const Raised opened = RaisedBy([&] { transfer.OpenURL(site.url()); });
        EXPECT_EQ(opened.number, kOther);
        EXPECT_NE(opened.what.find(c.why), std::string::npos) << opened.what;
        const Raised executed = RaisedBy([&] { transfer.Execute(site.url(), "POST", "call=PA3XYZ", ""); });
        EXPECT_EQ(executed.number, kOther);
        EXPECT_NE(executed.what.find(c.why), std::string::npos) << executed.what;
        const Raised downloaded = RaisedBy([&] { download.get(site.url(), {[](const Text&, std::int64_t) {}, {}}); });
        EXPECT_EQ(downloaded.number, kOther);
        EXPECT_NE(downloaded.what.find(c.why), std::string::npos) << downloaded.what;
    }
    // The same reason can be had without making a request.
    const std::optional<Text> problem = TransferLibraryProblem(c.file);
    ASSERT_TRUE(problem.has_value());
    EXPECT_NE(problem->find(c.why), std::string::npos) << *problem;
    // Runs anything that was posted, so the zeros below also cover events and requests that would
    // have come later.
    loop.pump();
    EXPECT_EQ(states, 0);
    EXPECT_EQ(site.requests, 0);
}

// For the absent library the reason must contain the file name itself; for the old one, both the
// version found and the version needed.
INSTANTIATE_TEST_SUITE_P(Libraries, UnusableLibrary,
                         ::testing::Values(UnusableCase{"Absent", "libkorvex-absent.so.0", "libkorvex-absent.so.0"},
                                           UnusableCase{
                                               "OlderThanTheOptionsNeed", KORVEX_OLD_CURL,
                                               "versie 7.84.0 is te oud; Korvex heeft 7.85.0 of nieuwer nodig"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UsableLibrary, TheSystemsHasNoProblem) { EXPECT_EQ(TransferLibraryProblem(), std::nullopt); }

// ---------------------------------------------------------------------------
// An option refused: the request fails with its name instead of running
// without it.

// The option that the refusing library refuses while it lives.
class Refusing {
public:
    // The option is kept in a variable inside the library, so it holds for whoever uses that
    // library in this process until the destructor sets it back to 0.
    explicit Refusing(int option) : refused_(refusedOption()) { *refused_ = option; }
    ~Refusing() { *refused_ = 0; }
    // A copy would lift the refusal in its destructor while the original still counts on it.
    Refusing(const Refusing&) = delete;
    Refusing& operator=(const Refusing&) = delete;

private:
    static int* refusedOption() {
        // Opening a library that is already loaded gives the same instance, so this reaches the
        // variable that the code under test meets. It is not closed again, which keeps the pointer
        // valid for the destructor.
        void* library = dlopen(KORVEX_REFUSING_CURL, RTLD_NOW);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return a pointer.
        EXPECT_NE(library, nullptr) << dlerror();
        return static_cast<int*>(dlsym(library, "korvexRefusedOption"));
    }
    int* refused_;
};

TransferOptions RefusingTransfer() {
    TransferOptions options{1000, 1000};
    options.library = KORVEX_REFUSING_CURL;
    return options;
}

DownloadOptions RefusingDownload() {
    DownloadOptions options{1000, 1000};
    options.library = KORVEX_REFUSING_CURL;
    return options;
}

// Without an option refused, it fetches as the system's libcurl does: what
// fails below fails for the option alone.
TEST(RefusingLibrary, WithNothingRefusedFetchesAsTheSystemsDoes) {
    CountingSite site;
    HeadlessEventLoop loop;
    CurlTransfer transfer(loop, RefusingTransfer());
    EXPECT_EQ(transfer.OpenURL(site.url()), "pagina");
    // 0 is what ExecuteFailure gives for a state other than icError; an empty number would mean
    // that no state came in time.
    EXPECT_EQ(ExecuteFailure(loop, transfer, site.url()).number, 0);
    CurlDownload download(loop, RefusingDownload());
    std::optional<int> finished;
    const auto running = download.get(
        site.url(), {[](const Text&, std::int64_t) {}, [&finished](int failure, const Text&) { finished = failure; }});
    EXPECT_TRUE(loop.runUntil([&] { return finished.has_value(); },
                              HeadlessEventLoop::Clock::now() + std::chrono::seconds(10)));
    EXPECT_EQ(finished, 0);
    // One GET from OpenURL, one POST from Execute and one GET from the download.
    EXPECT_EQ(site.requests, 3);
}

struct RefusedCase {
    const char* name;  // as libcurl names the option, behind CURLOPT_
    CURLoption option;
    friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

// Options that the transfer and the download both set, and those of the
// transfer alone.
const RefusedCase kSetByBoth[] = {
    {"PROTOCOLS_STR", CURLOPT_PROTOCOLS_STR},         {"REDIR_PROTOCOLS_STR", CURLOPT_REDIR_PROTOCOLS_STR},
    {"FOLLOWLOCATION", CURLOPT_FOLLOWLOCATION},       {"MAXREDIRS", CURLOPT_MAXREDIRS},
    {"HEADERFUNCTION", CURLOPT_HEADERFUNCTION},       {"PROXY", CURLOPT_PROXY},
    {"CONNECTTIMEOUT_MS", CURLOPT_CONNECTTIMEOUT_MS}, {"CURLU", CURLOPT_CURLU},
};
const RefusedCase kSetByTheTransfer[] = {
    {"MAXFILESIZE_LARGE", CURLOPT_MAXFILESIZE_LARGE},
    {"TIMEOUT_MS", CURLOPT_TIMEOUT_MS},
};

class RefusedOption : public ::testing::TestWithParam<RefusedCase> {
protected:
    // The text expected in the failure, for example "libcurl weigert CURLOPT_PROXY".
    std::string named() const { return std::string("libcurl weigert CURLOPT_") + GetParam().name; }

    CountingSite site;
    HeadlessEventLoop loop;
    // Set while the fixture is built, so the refusal is in force before a test creates its
    // transfer or download, and is lifted when the fixture goes.
    Refusing refusing{GetParam().option};
};

class RefusedTransferOption : public RefusedOption {};

TEST_P(RefusedTransferOption, FailsEachRequestBeforeAnythingIsAsked) {
    CurlTransfer transfer(loop, RefusingTransfer());
    const Raised opened = RaisedBy([&] { transfer.OpenURL(site.url()); });
    EXPECT_EQ(opened.number, kOther);
    EXPECT_NE(opened.what.find(named()), std::string::npos) << opened.what;
    // Execute may raise the refusal or report it as a state, and ExecuteFailure accepts both;
    // OpenURL above has to raise it.
    const Raised executed = ExecuteFailure(loop, transfer, site.url());
    EXPECT_EQ(executed.number, kOther);
    EXPECT_NE(executed.what.find(named()), std::string::npos) << executed.what;
    EXPECT_EQ(site.requests, 0);
}

INSTANTIATE_TEST_SUITE_P(SetByBoth, RefusedTransferOption, ::testing::ValuesIn(kSetByBoth),
                         [](const auto& info) { return std::string(info.param.name); });
// Together with the instantiation above, the transfer is tried with all ten options. The download
// has a fixture of its own so that it gets only the eight they share.
INSTANTIATE_TEST_SUITE_P(SetByTheTransfer, RefusedTransferOption, ::testing::ValuesIn(kSetByTheTransfer),
                         [](const auto& info) { return std::string(info.param.name); });

class RefusedDownloadOption : public RefusedOption {};

TEST_P(RefusedDownloadOption, FailsTheDownloadBeforeAnythingIsAsked) {
    CurlDownload download(loop, RefusingDownload());
    // The end callback is left empty, so the refusal has to come as an exception from get itself.
    const Raised raised = RaisedBy([&] { download.get(site.url(), {[](const Text&, std::int64_t) {}, {}}); });
    EXPECT_EQ(raised.number, kOther);
    EXPECT_NE(raised.what.find(named()), std::string::npos) << raised.what;
    loop.pump();
    EXPECT_EQ(site.requests, 0);
}

INSTANTIATE_TEST_SUITE_P(SetByBoth, RefusedDownloadOption, ::testing::ValuesIn(kSetByBoth),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvex
