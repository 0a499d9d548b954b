// korvex-lookup: the search chain from the command line.
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "file_places.hpp"
#include "lookup.hpp"
#include "options.hpp"
#include "sites.hpp"

namespace {

using namespace korvex;
using namespace korvex::lookup;

Sites LoadSites(const Options& options) {
    if (!options.sitesFile) return ReadSites(FilePlacesOfThisProgram().sites.string());
    if (!std::filesystem::is_regular_file(*options.sitesFile)) {
        throw UsageError("sites-bestand niet gevonden: " + *options.sitesFile);
    }
    return ReadSites(*options.sitesFile);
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

// One line on a terminal's standard error while more than one call sign is
// searched: how far the run has come and the call sign being searched. For
// call signs from standard input the total is not known; the line shows
// from the second call sign on. It is erased before each record is written,
// so that a record on the same terminal starts on a line of its own.
class Progress {
public:
    explicit Progress(std::size_t total) : terminal_(isatty(STDERR_FILENO)), total_(total) {}
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress() { Erase(); }

    void At(std::size_t index, const std::string& callSign) {
        if (!terminal_ || total_ == 1 || (total_ == 0 && index == 0)) return;
        std::cerr << "\r\x1b[K[" << index + 1;
        if (total_ > 0) std::cerr << "/" << total_;
        std::cerr << "] " << callSign << std::flush;
        shown_ = true;
    }

    void Erase() {
        if (shown_) std::cerr << "\r\x1b[K" << std::flush;
        shown_ = false;
    }

private:
    bool terminal_;
    std::size_t total_;
    bool shown_ = false;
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

    CallSigns callSigns(options.callSigns);
    Lookup lookup(sites);
    Progress progress(callSigns.Total());
    if (options.format == Format::Csv) std::cout << CsvHeader() << std::flush;
    std::string callSign;
    for (std::size_t i = 0; callSigns.Next(callSign); ++i) {
        progress.At(i, callSign);
        const std::string printed = Printed(lookup.Search(callSign, options.paste), options.format);
        progress.Erase();
        std::cout << printed << std::flush;
    }
    return 0;
}
