// The update check on the maker's description file (korvexupd.txt) as the
// input: it always ends in exactly one box of its own (an offer, "no
// update" or the report of a failure), an offer names this version and
// holds nothing but the description's texts, each cut to 4,000 characters
// and " …" when longer, the download is asked for
// exactly the address the description gave and only after a Yes, and what
// a download would fetch (that address without the blanks and line ends
// around it) and save stays within what an address may ask.
#include "engine/version.hpp"
#include "fuzz/fuzz_support.hpp"
#include "online/download_address.hpp"
#include "online/update_check.hpp"

namespace {

using korvex::Text;
using korvex::fuzz::Require;

struct RecordingDownload : korvex::FileDownload {
    std::vector<Text> asked;
    void DoFileDownload(const Text& url) override { asked.push_back(url); }
};

void RequireSafeToFetch(const Text& url) {
    if (!korvex::IsDownloadAddress(url)) return;
    Require(url.find_first_of(" \t\r\n") == Text::npos, "an address to fetch holds no blanks or line ends", url);
    const Text name = korvex::DownloadFileName(url);
    Require(!name.empty() && name.size() <= 100, "a file name of 1 to 100 characters", name);
    Require(name.find_first_of("/\\") == Text::npos, "a file name names no other directory", name);
    Require(name.front() != '.', "a file name is no dot file and no way up", name);
    for (const char c : name) {
        Require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "a file name holds no control characters", name);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvex;
    using namespace korvex::fuzz;
    const Text page = Input(data, size);
    Window window;
    window.serveEverywhere(page);
    window.dialogs.answers = {Answer::Yes};
    RecordingDownload download;
    mnuHelpUpdate_Click(window.form, download);

    const auto& shown = window.dialogs.shown;
    Require(shown.size() == 1, "exactly one box");
    const Text current = "Je maakt nu gebruik van versie " + Str(version::kMajor) + "." + Str(version::kMinor) + "." +
                         Str(version::kRevision) + ".\r\n\r\n";
    const bool offer = shown[0].buttons == Buttons::YesNo;
    if (offer) {
        Require(shown[0].prompt.rfind(current, 0) == 0, "an offer names this version", shown[0].prompt);
        Require(shown[0].prompt.size() <= current.size() + page.size(), "an offer holds only the description's texts");
        Require(shown[0].prompt.size() <= current.size() + 3 * (4000 + 2), "an offer shows each text cut to 4,000");
        Require(download.asked == std::vector<Text>{window.form.UpdateURL}, "a Yes downloads the address given");
    } else {
        Require(download.asked.empty(), "without an offer nothing is downloaded");
        const Text later = "\r\nProbeer het een andere keer nog eens";
        Require(shown[0].prompt == "Er is geen update beschikbaar!" ||
                    shown[0].prompt == "Er is geen update informatie gevonden." + later ||
                    shown[0].prompt == "Er is onbekende fout opgetreden." + later,
                "no update, or the failure reported", shown[0].prompt);
    }
    const Text address = DownloadAddress(window.form.UpdateURL);
    Require(window.form.UpdateURL.find(address) != Text::npos, "the address fetched is part of the one given", address);
    RequireSafeToFetch(address);
    return 0;
}
