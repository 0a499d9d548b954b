// The update check of the Help menu against the simulator's update
// descriptions, through the libcurl transfer.
#include "online/update_check.hpp"

#include <gtest/gtest.h>

#include "engine/transfer.hpp"
#include "engine/version.hpp"
#include "online/update_download.hpp"
#include "tests/online/online_fixture.hpp"

namespace korvex {
namespace {

using simulator::Fault;
using simulator::Source;
using testing::OnlineTest;
using testing::RecordingDialogs;

// The update check is run against the simulator's descriptions, and the box it shows, the address
// it leaves on the form and the call it makes to the download routine are compared. A description
// is cut at its markers, its numbers are converted and compared with the running version, and only
// a Yes to the offer leads to the download. Answers therefore have to be set before the command
// runs; without one the offer is declined. The last tests call the cutting and the conversion
// directly, without a server.
static_assert(version::kMajor == 1 && version::kMinor == 0 && version::kRevision == 22,
              "the descriptions and outcomes below are written for version 1.0.22");

// Expected when an answer arrived but could not be cut into its values, as with an empty body or a
// 404 page.
const Text kGeenInformatie = "Er is geen update informatie gevonden.\r\nProbeer het een andere keer nog eens";
// Expected when the connection fails, a number cannot be converted or the download routine fails.
const Text kOnbekendeFout = "Er is onbekende fout opgetreden.\r\nProbeer het een andere keer nog eens";
// The program supplies the first line; the three texts of the description follow, joined with
// nothing between them, so the blank lines among them are their own.
const Text kOffer1023 =
    "Je maakt nu gebruik van versie 1.0.22.\r\n\r\n"
    "Er is een nieuwe versie van Korvex: 1.0.23.\r\n\r\n"
    "Verbeterd: het zoeken bij VERON en bij de Telefoongids.\r\n\r\n"
    "Wil je de nieuwe versie nu ophalen?";

// A download routine that records what it is given.
struct RecordingDownload : FileDownload {
    // A list and not just the last address, so that a second call would show.
    std::vector<Text> urls;
    void DoFileDownload(const Text& url) override { urls.push_back(url); }
};

class UpdateCheck : public OnlineTest {
protected:
    // The command returns after its boxes have been answered, so a test can look at the results
    // straight away.
    void check() { mnuHelpUpdate_Click(form(), download); }
    Text downloadAddress(const std::string& file) const { return "http://" + sim.host() + "/software/korvex/" + file; }

    RecordingDownload download;
};

enum class Outcome { Offer, NoUpdate, NoInformation, UnknownFailure };

struct DescriptionCase {
    const char* name;
    const char* update;  // the simulator's korvexupd.txt
    Fault fault;
    bool noServer;
    Outcome outcome;
    Text offer;  // the whole text of an offer
};

void PrintTo(const DescriptionCase& c, std::ostream* os) { *os << c.name; }

class Description : public UpdateCheck, public ::testing::WithParamInterface<DescriptionCase> {};

TEST_P(Description, GivesItsOutcome) {
    const DescriptionCase& c = GetParam();
    sim.setUpdateDescription(c.update);
    sim.setFault(Source::Mervik, c.fault);
    if (c.noServer) sim.stop();
    // No is the answer to an offer.
    check();

    ASSERT_EQ(shown().size(), 1u);
    const RecordingDialogs::Box& box = shown()[0];
    switch (c.outcome) {
        case Outcome::Offer:
            EXPECT_EQ(box.prompt, c.offer);
            EXPECT_EQ(box.buttons, Buttons::YesNo);
            EXPECT_EQ(box.title, "Korvex Update");
            break;
        case Outcome::NoUpdate:
            EXPECT_EQ(box.prompt, "Er is geen update beschikbaar!");
            EXPECT_EQ(box.buttons, Buttons::OK);
            EXPECT_EQ(box.title, "Korvex Update");
            break;
        // The two failures differ in their prompt only.
        case Outcome::NoInformation:
        case Outcome::UnknownFailure:
            EXPECT_EQ(box.prompt, c.outcome == Outcome::NoInformation ? kGeenInformatie : kOnbekendeFout);
            EXPECT_EQ(box.buttons, Buttons::OK);
            EXPECT_EQ(box.title, "");  // the program's title
            break;
    }
    // This holds for the offers too, because they were answered with No.
    EXPECT_TRUE(download.urls.empty());
    EXPECT_TRUE(online->shell.opened.empty());
    // One request means that nothing was retried and no download was fetched behind the
    // description.
    if (!c.noServer) {
        ASSERT_EQ(sim.requests().size(), 1u);
        EXPECT_EQ(sim.requests()[0].path, "/software/korvex/korvexupd.txt");
    }
}

const Text kOffer200 =
    "Je maakt nu gebruik van versie 1.0.22.\r\n\r\n"
    "Korvex 2.0.0 is uit!\r\n\r\n"
    "Nieuw: een geheel nieuw venster.\r\n\r\n"
    "Wil je de nieuwe versie nu ophalen?";

// One higher number is enough for an offer: OlderMajorNewerRevision gets one in spite of its lower
// major number. Comparing as numbers matters because as text "9" would sort behind "22". A 404
// page is still an answer and ends as NoInformation, while a closed connection or a stopped server
// ends as UnknownFailure. Line ends behind the numbers or the address do no harm.
INSTANTIATE_TEST_SUITE_P(
    Files, Description,
    ::testing::Values(
        DescriptionCase{"Current", "current", Fault::None, false, Outcome::NoUpdate, ""},
        DescriptionCase{"NewerRevision", "revision", Fault::None, false, Outcome::Offer, kOffer1023},
        DescriptionCase{"NewerMajor", "major", Fault::None, false, Outcome::Offer, kOffer200},
        DescriptionCase{"OlderMajorNewerRevision", "older-major", Fault::None, false, Outcome::Offer, kOffer1023},
        DescriptionCase{"RevisionComparedAsANumber", "older-revision", Fault::None, false, Outcome::NoUpdate, ""},
        DescriptionCase{"EofInsideTheText", "eof-in-text", Fault::None, false, Outcome::NoInformation, ""},
        DescriptionCase{"MajupdBeforeMinupd", "majupd-first", Fault::None, false, Outcome::NoInformation, ""},
        DescriptionCase{"ColonBehindMinupd", "colon", Fault::None, false, Outcome::Offer, kOffer1023},
        DescriptionCase{"LineEndBehindEachNumber", "line-ends", Fault::None, false, Outcome::Offer, kOffer1023},
        DescriptionCase{"LineEndBehindTheAddress", "url-line-end", Fault::None, false, Outcome::Offer, kOffer1023},
        DescriptionCase{"NotANumber", "not-a-number", Fault::None, false, Outcome::UnknownFailure, ""},
        DescriptionCase{"EmptyBody", "empty", Fault::None, false, Outcome::NoInformation, ""},
        DescriptionCase{"NotFoundPage", "revision", Fault::NotFound404, false, Outcome::NoInformation, ""},
        DescriptionCase{"ConnectionClosed", "revision", Fault::CloseWithoutAnswer, false, Outcome::UnknownFailure, ""},
        DescriptionCase{"NoServer", "revision", Fault::None, true, Outcome::UnknownFailure, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateCheck, YesHandsTheAddressOfTheDescriptionToTheDownload) {
    sim.setUpdateDescription("major");
    online->dialogs.answers = {Answer::Yes};
    check();
    EXPECT_EQ(form().UpdateURL, downloadAddress("korvex-2.0.0.tar.gz"));
    // Comparing with a list of one checks the address and the number of calls together.
    EXPECT_EQ(download.urls, std::vector<Text>{form().UpdateURL});
    EXPECT_EQ(shown().size(), 1u);  // the offer, and nothing after it
}

TEST_F(UpdateCheck, TheAddressOfTheLastDescriptionReadStaysWhenALaterOneHasNone) {
    // No description has been set yet, so the simulator serves the one it starts with, which names
    // the 1.0.23 archive.
    check();
    EXPECT_EQ(form().UpdateURL, downloadAddress("korvex-1.0.23.tar.gz"));
    sim.setUpdateDescription("eof-in-text");  // its address cannot be cut
    check();
    EXPECT_EQ(shown().back().prompt, kGeenInformatie);
    // A failed cut leaves UpdateURL untouched, so the address of the first check is still there.
    EXPECT_EQ(form().UpdateURL, downloadAddress("korvex-1.0.23.tar.gz"));
    sim.setUpdateDescription("current");
    check();
    // The address is stored even when there is no update to offer.
    EXPECT_EQ(form().UpdateURL, downloadAddress("korvex-1.0.22.tar.gz"));
}

TEST_F(UpdateCheck, ADownloadRoutineThatCannotBeCalledIsAnUnknownFailure) {
    NoFileDownload none;
    online->dialogs.answers = {Answer::Yes};
    mnuHelpUpdate_Click(form(), none);
    // The offer comes first, then the failure: the command reports it in a box and lets no
    // exception out.
    ASSERT_EQ(shown().size(), 2u);
    EXPECT_EQ(shown()[1].prompt, kOnbekendeFout);
}

// The boxes of a download that must never come up.
struct UnaskedDownloadDialogs : DownloadDialogs {
    // One counter serves both boxes, since the test expects neither.
    int asked = 0;
    std::optional<std::filesystem::path> AskSavePath(const Text&) override {
        ++asked;
        return std::nullopt;
    }
    std::unique_ptr<ProgressBox> OpenProgress(const Text&, std::function<void()>) override {
        ++asked;
        return nullptr;
    }
};

struct UnusedDownload : Download {
    int gets = 0;
    std::unique_ptr<Running> Get(const Text&, DownloadEvents) override {
        ++gets;
        return nullptr;
    }
};

class OfferWithAForeignAddress : public UpdateCheck, public ::testing::WithParamInterface<const char*> {};

TEST_P(OfferWithAForeignAddress, YesReportsAnUnknownFailureAndFetchesNothing) {
    sim.setUpdateDescription(GetParam());
    UnusedDownload port;
    UnaskedDownloadDialogs boxes;
    // A real UpdateDownloads stands between the menu command and the two fakes, so zero counts
    // below mean that the address was refused before a save path was asked for and before the
    // transfer was started.
    UpdateDownloads downloads(port, boxes, online->dialogs);
    online->dialogs.answers = {Answer::Yes};
    mnuHelpUpdate_Click(form(), downloads);
    ASSERT_EQ(shown().size(), 2u);
    EXPECT_EQ(shown()[0].buttons, Buttons::YesNo);
    EXPECT_EQ(shown()[1].prompt, kOnbekendeFout);
    EXPECT_EQ(boxes.asked, 0);
    EXPECT_EQ(port.gets, 0);
    EXPECT_EQ(sim.requests().size(), 1u);  // the description only
    EXPECT_TRUE(online->shell.opened.empty());
}

INSTANTIATE_TEST_SUITE_P(Descriptions, OfferWithAForeignAddress, ::testing::Values("file-url", "javascript-url"),
                         [](const auto& info) {
                             // info.param is a const char*, so one side has to be a std::string;
                             // comparing it with the bare literal would compare pointers. The
                             // parameters themselves cannot serve as test names because of their
                             // hyphens.
                             return std::string(info.param == std::string("file-url") ? "File" : "Javascript");
                         });

// ---- The cutting and the numbers, without a server --------------------------

TEST(CutUpdateDescription, TakesEachValueUpToTheNextMarkerLineEndsIncluded) {
    // Text in front of the first marker and behind EOF is ignored, so the revision is 23 and not
    // the 99 of the tail. Each value keeps its blanks and line ends; " 23\r\n" is still a valid
    // number, because DescriptionNumber allows blanks around the digits.
    const UpdateDescription d = CutUpdateDescription(
        "kop MIN= 23\r\nMAJ=1\r\nTXT=een\r\nMINUPD#twee MAJUPD=drie\r\nURL=http://h/k.zip\r\nEOF staart MIN=99");
    EXPECT_EQ(d.newestRevision, " 23\r\n");
    EXPECT_EQ(d.newestMajor, "1\r\n");
    EXPECT_EQ(d.text1, "een\r\n");
    EXPECT_EQ(d.text2, "twee ");  // the character behind MINUPD is skipped, whatever it is
    EXPECT_EQ(d.text3, "drie\r\n");
    EXPECT_EQ(d.UpdateURL, "http://h/k.zip\r\n");
}

TEST(CutUpdateDescription, MarkersAreFoundWithExactCase) {
    try {
        // "maj=" does not count as "MAJ=", so the cut fails on a missing marker. ADD_FAILURE is
        // reached only if nothing was thrown, and a different exception type would fail the test
        // as well.
        CutUpdateDescription("MIN=23maj=1TXT=aMINUPD=bMAJUPD=cURL=dEOF");
        ADD_FAILURE() << "cut";
    } catch (const StepFailure& failure) {
        EXPECT_EQ(failure.number(), kInvalidArgument);
    }
}

struct NumberCase {
    const char* value;
    std::int64_t number;  // when failure is 0
    int failure;
};

class Numbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(Numbers, AreWholeDecimalNumbersBetweenBlanks) {
    const NumberCase& c = GetParam();
    // Rows with a number end here; the rest of the body expects a StepFailure with the row's code.
    if (c.failure == 0) {
        EXPECT_EQ(DescriptionNumber(c.value), c.number);
        return;
    }
    try {
        DescriptionNumber(c.value);
        ADD_FAILURE() << "converted";
    } catch (const StepFailure& failure) {
        EXPECT_EQ(failure.number(), c.failure);
    }
}

// "009" is read as decimal 9. A single sign is allowed, but it needs digits behind it, and a blank
// between digits is a mismatch. A lone line end counts as empty and fails like "".
// 9223372036854775807 is the highest std::int64_t and still converts; twenty nines are well formed
// but too large, so they give kOverflow and not kTypeMismatch.
INSTANTIATE_TEST_SUITE_P(Values, Numbers,
                         ::testing::Values(NumberCase{"22", 22, 0}, NumberCase{" \t23\r\n", 23, 0},
                                           NumberCase{"009", 9, 0}, NumberCase{"-1", -1, 0}, NumberCase{"+30", 30, 0},
                                           NumberCase{"", 0, kTypeMismatch}, NumberCase{"\r\n", 0, kTypeMismatch},
                                           NumberCase{"23a", 0, kTypeMismatch}, NumberCase{"2 3", 0, kTypeMismatch},
                                           NumberCase{"1.5", 0, kTypeMismatch}, NumberCase{"+-3", 0, kTypeMismatch},
                                           NumberCase{"-", 0, kTypeMismatch},
                                           NumberCase{"99999999999999999999", 0, kOverflow},
                                           NumberCase{"9223372036854775807", 9223372036854775807, 0}));

}  // namespace
}  // namespace korvex
