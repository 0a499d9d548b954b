// korvex-lookup: the search chain from the command line.
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "apps/korvex-lookup/follow_run.hpp"
#include "apps/korvex-lookup/logbook.hpp"
#include "apps/korvex-lookup/lookup.hpp"
#include "apps/korvex-lookup/options.hpp"
#include "apps/korvex-lookup/pacing.hpp"
#include "apps/korvex-lookup/report.hpp"
#include "desktop/demo_sources.hpp"
#include "desktop/file_places.hpp"
#include "desktop/first_run.hpp"
#include "engine/sites.hpp"

namespace {

using namespace korvex;
using namespace korvex::lookup;

// The sites file: the one given, or the one the window reads.
std::filesystem::path SitesFile(const Options& options) {
    return options.sitesFile ? std::filesystem::path(*options.sitesFile) : FilePlacesOfThisProgram().sites;
}

Sites LoadSites(const Options& options) {
    if (options.sitesFile && !std::filesystem::is_regular_file(*options.sitesFile)) {
        throw UsageError("sites-bestand niet gevonden: " + *options.sitesFile);
    }
    return ReadSites(SitesFile(options).string());
}

// The exit status of a run whose searches asked placeholder hosts: the
// record of each was printed, but none could find anything.
constexpr int kPlaceholderHosts = 4;

// Tells on standard error, once, that the searches go to placeholder hosts
// (over the progress line, when there is one).
void TellPlaceholderHosts(const Sites& sites, const std::filesystem::path& sitesFile) {
    if (isatty(STDERR_FILENO)) std::cerr << "\r\x1b[K";
    std::cerr << "korvex-lookup: ";
    for (const std::string& line : PlaceholderNotice(sites, sitesFile, "korvex-lookup --demo PA3XYZ")) {
        std::cerr << line << "\n";
    }
    std::cerr << std::flush;
}

// The call signs to search, one at a time: the arguments, or else the
// lines of standard input as they arrive (blank lines skipped, a CR before
// the line end dropped), so that each line is searched as soon as it is
// read and its record follows at once.
class CallSigns {
public:
    explicit CallSigns(const std::vector<std::string>& arguments) : arguments_(arguments) {}

    bool Next(std::string& callSign) {
        if (!arguments_.empty()) {
            if (next_ == arguments_.size()) return false;
            callSign = arguments_[next_++];
            return true;
        }
        std::string line;
        while (std::getline(std::cin, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.find_first_not_of(" \t") == std::string::npos) continue;
            callSign = line;
            return true;
        }
        return false;
    }

    // The number of call signs, 0 when they come from standard input.
    std::size_t Total() const { return arguments_.size(); }

private:
    const std::vector<std::string>& arguments_;
    std::size_t next_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    Sites sites;
    std::optional<Logbook> logbook;
    std::optional<DemoSources> demoSources;  // outlives every search
    try {
        options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
        if (options.help) {
            std::cout << kUsage;
            return 0;
        }
        if (!options.demo) sites = LoadSites(options);
        if (options.adifFile) logbook.emplace(*options.adifFile);
    } catch (const std::exception& e) {  // UsageError, SitesError
        std::cerr << "korvex-lookup: " << e.what() << "\n";
        return 2;
    }
    if (options.demo) {
        try {
            demoSources.emplace(FindSimulator(ProgramDirectory()));
        } catch (const DemoError& e) {
            std::cerr << "korvex-lookup: --demo: " << e.what() << "\n";
            return 2;
        }
        sites = demoSources->sites();
    }

    CallSigns callSigns(options.callSigns);
    Lookup lookup(sites);
    bool placeholderHosts = false;
    lookup.tellPlaceholderHostsWith([&] {
        placeholderHosts = true;
        TellPlaceholderHosts(sites, SitesFile(options));
    });
    const auto finalStatus = [&](int status) { return placeholderHosts ? kPlaceholderHosts : status; };
    PacedLookup pacedLookup(lookup, options.pause, options.paste);
    if (logbook) return finalStatus(logbook->Run(options, pacedLookup));
    if (options.follow) return finalStatus(FollowRun(options, lookup, pacedLookup, std::cout, std::cerr));
    Progress progress(callSigns.Total());
    if (options.format == Format::Csv) std::cout << CsvHeader() << std::flush;
    std::string callSign;
    int status = 0;
    for (std::size_t i = 0; callSigns.Next(callSign); ++i) {
        progress.At(i, callSign);
        std::string printed;
        if (!WithMemoryFor(callSign, progress, std::cerr,
                           [&] { printed = Printed(pacedLookup.Search(callSign), options.format); })) {
            status = 1;
            continue;
        }
        progress.Erase();
        std::cout << printed << std::flush;
    }
    return finalStatus(status);
}
