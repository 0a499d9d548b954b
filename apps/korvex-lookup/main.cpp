// korvex-lookup: the search chain from the command line.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/korvex-lookup/follow_run.hpp"
#include "apps/korvex-lookup/logbook.hpp"
#include "apps/korvex-lookup/lookup.hpp"
#include "apps/korvex-lookup/options.hpp"
#include "apps/korvex-lookup/output.hpp"
#include "apps/korvex-lookup/pacing.hpp"
#include "apps/korvex-lookup/report.hpp"
#include "desktop/demo_sources.hpp"
#include "desktop/file_places.hpp"
#include "desktop/first_run.hpp"
#include "engine/sites.hpp"
#include "transport/curl_transfer.hpp"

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

// The call signs to search, one at a time: the arguments, where each "-"
// (and no argument at all) stands for the lines of standard input as they
// arrive (blank lines skipped, a CR before the line end dropped), so that
// each line is searched as soon as it is read and its record follows at
// once.
class CallSigns {
public:
    CallSigns(const std::vector<std::string>& arguments, std::istream& in)
        : arguments_(arguments.empty() ? std::vector<std::string>{"-"} : arguments), in_(in) {}

    bool next(std::string& callSign) {
        while (next_ < arguments_.size()) {
            if (arguments_[next_] != "-") {
                callSign = arguments_[next_++];
                return true;
            }
            if (nextLine(callSign)) return true;
            ++next_;
        }
        return false;
    }

    // The number of call signs, 0 when some come from standard input.
    std::size_t total() const {
        return std::count(arguments_.begin(), arguments_.end(), "-") > 0 ? 0 : arguments_.size();
    }

private:
    bool nextLine(std::string& callSign) {
        std::string line;
        while (std::getline(in_, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.find_first_not_of(" \t") == std::string::npos) continue;
            callSign = line;
            return true;
        }
        return false;
    }

    std::vector<std::string> arguments_;
    std::istream& in_;
    std::size_t next_ = 0;
};

// The search of call signs given as arguments or on standard input.
int SearchCallSigns(const Options& options, PacedLookup& lookup, std::ostream& out) {
    // Before it waits for the next line, what is written goes out.
    InputFile standardInput(STDIN_FILENO, [&out] { out.flush(); });
    std::istream in(&standardInput);
    CallSigns callSigns(options.callSigns, in);
    Progress progress(callSigns.total());
    if (options.format == Format::Csv) out << CsvHeader() << std::flush;
    std::string callSign;
    int status = 0;
    for (std::size_t i = 0; callSigns.next(callSign); ++i) {
        progress.at(i, callSign);
        std::string printed;
        if (!WithMemoryFor(callSign, progress, std::cerr,
                           [&] { printed = Printed(lookup.search(callSign), options.format); })) {
            status = 1;
            continue;
        }
        progress.erase();
        out << printed << std::flush;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    setlocale(LC_MESSAGES, "");  // the system's reasons in the user's language
    Options options;
    Sites sites;
    std::optional<Logbook> logbook;
    try {
        options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
        if (!options.help && !options.version) {
            if (!options.demo) sites = LoadSites(options);
            if (options.adifFile) logbook.emplace(*options.adifFile);
            if (options.adifFile && options.outputFile && SameFile(*options.adifFile, *options.outputFile)) {
                throw UsageError("de uitvoer zou het logboek zelf overschrijven: " + *options.outputFile);
            }
            // Without a libcurl that can be used every search would fail:
            // said at once, instead of in every record.
            if (const auto problem = TransferLibraryProblem()) throw std::runtime_error(*problem);
        }
    } catch (const std::exception& e) {  // UsageError, SitesError, a libcurl that cannot be used
        std::cerr << "korvex-lookup: " << e.what() << "\n";
        return 2;
    }
    std::optional<DemoSources> demoSources;  // outlives every search
    if (options.demo && !options.help && !options.version) {
        try {
            demoSources.emplace(FindSimulator(ProgramDirectory()));
        } catch (const DemoError& e) {
            std::cerr << "korvex-lookup: --demo: " << e.what() << "\n";
            return 2;
        }
        sites = demoSources->sites();
    }

    try {
        Output output(options.outputFile);
        std::ostream& out = output.stream();
        int status = 0;
        if (options.help) {
            out << kUsage;
        } else if (options.version) {
            out << VersionText();
        } else {
            Lookup lookup(sites);
            bool placeholderHosts = false;
            lookup.tellPlaceholderHostsWith([&] {
                placeholderHosts = true;
                TellPlaceholderHosts(sites, SitesFile(options));
            });
            PacedLookup pacedLookup(lookup, options.pause, options.paste);
            if (logbook) {
                status = logbook->run(options, pacedLookup, out);
            } else if (options.follow) {
                status = FollowRun(options, lookup, pacedLookup, out, std::cerr);
            } else {
                status = SearchCallSigns(options, pacedLookup, out);
            }
            // Over 1; a write that failed (3) is told above all.
            if (placeholderHosts) status = kPlaceholderHosts;
        }
        output.commit();
        return status;
    } catch (const WriteFailure& failure) {
        // A reader that went away (a pipe closed by head) wants no message.
        if (failure.error() != EPIPE) std::cerr << "korvex-lookup: " << failure.what() << "\n";
        return 3;
    }
}
