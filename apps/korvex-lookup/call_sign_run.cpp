#include "apps/korvex-lookup/call_sign_run.hpp"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "apps/korvex-lookup/output.hpp"
#include "apps/korvex-lookup/report.hpp"

namespace korvex::lookup {

namespace {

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

}  // namespace

int SearchCallSigns(const Options& options, PacedLookup& lookup, std::ostream& out) {
    // Before it waits for the next line, what is written goes out.
    InputFile standardInput(STDIN_FILENO, "standaardinvoer niet te lezen", [&out] { out.flush(); });
    std::istream in(&standardInput);
    in.exceptions(std::ios::badbit);  // a read that fails comes through
    CallSigns callSigns(options.callSigns, in);
    Progress progress(callSigns.total());
    if (options.format == Format::Csv) out << CsvHeader() << std::flush;
    std::string callSign;
    int status = 0;
    for (std::size_t i = 0; callSigns.next(callSign); ++i) {
        progress.at(i, callSign);
        if (const auto searched = lookup.cutByTheBox(callSign)) {
            progress.erase();
            std::cerr << "korvex-lookup: " << Escaped(callSign)
                      << " heeft meer dan zes tekens; gezocht: " << Escaped(*searched) << "\n"
                      << std::flush;
        }
        std::string printed;
        if (!WithMemoryFor(callSign, progress, std::cerr,
                           [&] { printed = Printed(lookup.search(callSign), options.format, options.valuesOnly); })) {
            status = 1;
            continue;
        }
        progress.erase();
        out << printed << std::flush;
    }
    return status;
}

}  // namespace korvex::lookup
