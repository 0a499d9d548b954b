/*
 * Keeps a one-line progress display, turns a result into the text of the chosen format, and
 * shields the run from a record too large for memory. Progress remembers whether its line is
 * showing, so that erasing it twice, or when nothing was shown, writes nothing.
 */
#include "apps/korvex-lookup/report.hpp"

#include <unistd.h>

#include "engine/step_rule.hpp"

namespace korvex::lookup {

Progress::Progress(std::size_t total) : Progress(total, std::cerr, isatty(STDERR_FILENO)) {}

Progress::Progress(std::size_t total, std::ostream& stream, bool terminal)
    : stream_(stream), terminal_(terminal), total_(total) {}

void Progress::at(std::size_t index, const std::string& callSign) {
    // A total of 0 means unknown. Index 2 shows as "[3/5]" with a total of 5, and as "[3]" without
    // one.
    if (!terminal_ || total_ == 1 || (total_ == 0 && index == 0)) return;
    stream_ << "\r\x1b[K[" << index + 1;
    if (total_ > 0) stream_ << "/" << total_;
    stream_ << "] " << Escaped(callSign) << std::flush;
    shown_ = true;
}

void Progress::erase() {
    if (shown_) stream_ << "\r\x1b[K" << std::flush;
    shown_ = false;
}

std::string Printed(const LookupResult& result, Format format, bool valuesOnly) {
    // The inner call leaves valuesOnly at false, so the filtering happens once.
    if (valuesOnly) return Printed(FoundValuesOnly(result), format);
    switch (format) {
        case Format::Json:
            return ToJson(result) + "\n";
        case Format::Csv:
            return ToCsvRow(result);
        case Format::Text:
            return ToText(result);
        case Format::Adif:
        case Format::Adx:
            break;
    }
    return "";
}

bool WithMemoryFor(const std::string& callSign, Progress& progress, std::ostream& err,
                   const std::function<void()>& work) {
    if (RunToFirstFailure(work)) return true;
    progress.erase();
    err << "korvex-lookup: " << callSign << ": onvoldoende geheugen voor het record\n" << std::flush;
    return false;
}

}  // namespace korvex::lookup
