// korvex-lookup: the search chain from the command line.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/korvex-lookup/call_sign_run.hpp"
#include "apps/korvex-lookup/follow_run.hpp"
#include "apps/korvex-lookup/logbook_run.hpp"
#include "apps/korvex-lookup/lookup.hpp"
#include "apps/korvex-lookup/options.hpp"
#include "apps/korvex-lookup/output.hpp"
#include "apps/korvex-lookup/pacing.hpp"
#include "cache/page_cache.hpp"
#include "desktop/demo_sources.hpp"
#include "desktop/file_places.hpp"
#include "desktop/first_run.hpp"
#include "engine/sites.hpp"
#include "files/unique_fd.hpp"
#include "transport/curl_transfer.hpp"

namespace {

using namespace korvex;
using namespace korvex::lookup;

// The sites file: the one given, or the one the window reads.
std::filesystem::path SitesFile(const Options& options) {
    return options.sitesFile ? std::filesystem::path(*options.sitesFile) : FilePlacesOfThisProgram().sites;
}

// A sites file named with --sites that is not there, or cannot be read,
// is a usage error that says why.
void CheckSitesFile(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 && errno == ENOENT) throw UsageError("sites-bestand niet gevonden: " + path);
    if (S_ISDIR(status.st_mode)) throw UsageError("sites-bestand is een map: " + path);
    const UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file) throw UsageError("sites-bestand niet te lezen: " + path + ": " + std::strerror(errno));
    if (!S_ISREG(status.st_mode)) throw UsageError("sites-bestand is geen gewoon bestand: " + path);
}

Sites LoadSites(const Options& options) {
    if (options.sitesFile) CheckSitesFile(*options.sitesFile);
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
    for (const std::string& line :
         PlaceholderNotice(sites, sitesFile, ExampleSitesFile(ProgramDirectory()), "korvex-lookup --demo PA3XYZ")) {
        std::cerr << line << "\n";
    }
    std::cerr << std::flush;
}

// A trouble of the page cache, told once on standard error (over the
// progress line, when there is one).
void TellOfPageCache(const cache::StoreNotice& notice) {
    if (isatty(STDERR_FILENO)) std::cerr << "\r\x1b[K";
    std::cerr << "korvex-lookup: " << notice.text << "\n" << std::flush;
}

// How the searches use the cache: as --cache says, else a logbook and
// following take what it keeps (their call signs come again and again),
// while call signs given to search ask the sources and keep their answers.
cache::CacheUse CacheUseOf(const Options& options) {
    switch (options.cache.value_or(options.adifFile || options.follow ? CacheChoice::Use : CacheChoice::Refresh)) {
        case CacheChoice::Use:
            return cache::CacheUse::Read;
        case CacheChoice::Refresh:
            return cache::CacheUse::Refresh;
        case CacheChoice::Off:
        case CacheChoice::Clear:
            break;
    }
    return cache::CacheUse::Off;
}

// The user's store; for the demo (and a user without a home) one in
// memory, for this run only.
std::unique_ptr<cache::PageStore> PageStoreOf(const Options& options, const Sites& sites) {
    if (options.cache == CacheChoice::Off) return nullptr;
    return cache::MakePageStore(sites, options.demo ? std::nullopt : PageCacheFile(UserDirectories::ofThisProcess()),
                                TellOfPageCache);
}

// --cache clear.
int ClearPageCache() {
    const auto file = PageCacheFile(UserDirectories::ofThisProcess());
    if (!file) {
        std::cerr << "korvex-lookup: geen thuismap, dus geen paginacache\n";
        return 0;
    }
    try {
        const cache::Cleared cleared = cache::ClearPageStore(*file);
        std::cerr << "korvex-lookup: paginacache " << file->string() << " geleegd: " << cleared.entries << " pagina's";
        if (cleared.files == 1) std::cerr << ", 1 opzijgezet of onvoltooid bestand verwijderd";
        if (cleared.files > 1) {
            std::cerr << ", " << cleared.files << " opzijgezette of onvoltooide bestanden verwijderd";
        }
        std::cerr << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "korvex-lookup: " << e.what() << "\n";
        return 1;
    }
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
    if (options.cache == CacheChoice::Clear && !options.help && !options.version) return ClearPageCache();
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
            out << kUsage << SitesFileLine(FilePlacesOfThisProgram().sites);
        } else if (options.version) {
            out << VersionText();
        } else {
            Lookup lookup(sites, PageStoreOf(options, sites), CacheUseOf(options));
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
            if (const cache::PageStore* store = lookup.cache().store(); store && store->counters().dropped > 0) {
                std::cerr << "korvex-lookup: " << store->counters().dropped
                          << " antwoorden konden niet in de paginacache worden bewaard\n";
            }
            // Over 1; a write that failed (3) is told above all.
            if (placeholderHosts) status = kPlaceholderHosts;
        }
        output.commit();
        return status;
    } catch (const ReadFailure& failure) {  // a logbook, or call signs, cut short
        std::cerr << "korvex-lookup: " << failure.what() << "\n";
        return 2;
    } catch (const WriteFailure& failure) {
        // A reader that went away (a pipe closed by head) wants no message.
        if (failure.error() != EPIPE) std::cerr << "korvex-lookup: " << failure.what() << "\n";
        return 3;
    }
}
