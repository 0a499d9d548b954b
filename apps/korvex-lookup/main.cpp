// korvex-lookup: the search chain from the command line.
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "lookup.hpp"
#include "options.hpp"
#include "sites.hpp"

namespace {

using namespace korvex;
using namespace korvex::lookup;

std::filesystem::path ProgramDirectory() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() : self.parent_path();
}

Sites LoadSites(const Options& options) {
    if (!options.sitesFile) return ReadSites((ProgramDirectory() / "sites.ini").string());
    if (!std::filesystem::is_regular_file(*options.sitesFile)) {
        throw UsageError("sites-bestand niet gevonden: " + *options.sitesFile);
    }
    return ReadSites(*options.sitesFile);
}

std::vector<std::string> CallSignsFromInput() {
    std::vector<std::string> callSigns;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        callSigns.push_back(line);
    }
    return callSigns;
}

// One line on a terminal's standard error: how far a run of several call
// signs has come.
class Progress {
public:
    explicit Progress(std::size_t total) : shown_(total > 1 && isatty(STDERR_FILENO)), total_(total) {}
    void At(std::size_t index, const std::string& callSign) const {
        if (shown_) std::cerr << "\r\x1b[K[" << index + 1 << "/" << total_ << "] " << callSign << std::flush;
    }
    ~Progress() {
        if (shown_) std::cerr << "\r\x1b[K" << std::flush;
    }

private:
    bool shown_;
    std::size_t total_;
};

std::string Printed(const LookupResult& result, Format format) {
    switch (format) {
        case Format::Json: return ToJson(result) + "\n";
        case Format::Csv: return ToCsvRow(result);
        case Format::Text: break;
    }
    return ToText(result);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    Sites sites;
    try {
        options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
        if (options.help) {
            std::cout << kUsage;
            return 0;
        }
        sites = LoadSites(options);
    } catch (const std::exception& e) {  // UsageError, SitesError
        std::cerr << "korvex-lookup: " << e.what() << "\n";
        return 2;
    }

    const std::vector<std::string> callSigns =
        options.callSigns.empty() ? CallSignsFromInput() : options.callSigns;

    Lookup lookup(sites);
    const Progress progress(callSigns.size());
    if (options.format == Format::Csv) std::cout << CsvHeader() << std::flush;
    for (std::size_t i = 0; i < callSigns.size(); ++i) {
        progress.At(i, callSigns[i]);
        std::cout << Printed(lookup.Search(callSigns[i], options.paste), options.format) << std::flush;
    }
    return 0;
}
