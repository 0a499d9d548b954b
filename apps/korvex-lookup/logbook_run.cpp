#include "apps/korvex-lookup/logbook_run.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <new>
#include <set>
#include <unordered_map>

#include "apps/korvex-lookup/output.hpp"
#include "engine/ascii.hpp"
#include "engine/call_sign.hpp"
#include "engine/version.hpp"
#include "logbook/adif.hpp"
#include "logbook/fill.hpp"
#include "logbook/records.hpp"
#include "logbook/writer.hpp"

namespace korvex::lookup {

namespace adif = logbook::adif;

namespace {

// The call sign a readable contact asks to search; "" when it has none.
std::string CallSignOf(const adif::Record& record) {
    const adif::Field* call = record.find("CALL");
    return call == nullptr ? "" : BaseCallSign(call->value);
}

// The call sign as it is searched. Typing upper-cases it, so its case does
// not make it another call sign; a pasted one is searched as it stands.
std::string Key(const std::string& callSign, bool paste) { return paste ? callSign : AsciiUpper(callSign); }

// The stations that the search takes, for the progress line.
std::size_t CountCallSigns(std::streambuf& in, bool paste) {
    std::set<std::string> keys;
    const auto reader = logbook::OpenRecords(in);
    adif::Record record;
    while (reader->next(record)) {
        const std::string key = record.error.empty() ? Key(CallSignOf(record), paste) : "";
        if (SearchTakes(key)) keys.insert(key);
    }
    return keys.size();
}

// The form a logbook is written back in.
logbook::FileFormat FileFormatOf(Format format) {
    return format == Format::Adx ? logbook::FileFormat::Adx : logbook::FileFormat::Adi;
}

const std::string kHeaderText =
    std::string("korvex-lookup (Korvex ") + version::kText + "): logboek aangevuld met de gevonden gegevens";

std::string CreatedTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d %H%M%S", &utc);
    return text;
}

}  // namespace

int ProcessLogbook(std::istream& in, const LogbookRun& run, const SearchFunction& search, Progress& progress,
                   std::ostream& out, std::ostream& err) {
    const auto writer = IsLogbookFormat(run.format) ? logbook::WriterFor(FileFormatOf(run.format), out) : nullptr;
    const logbook::FoundStyle style{FileFormatOf(run.format), run.charset, run.address};
    const auto skipped = [&](std::size_t number, const std::string& why) {
        progress.erase();
        err << "korvex-lookup: " << run.inputName << ", record " << number << ": " << why << "\n" << std::flush;
    };
    if (run.format == Format::Csv) out << CsvHeader() << std::flush;

    // The stations searched, by call sign; their found fields only for a
    // logbook written back. Call signs that the window does not search are
    // not kept.
    std::unordered_map<std::string, std::vector<adif::Field>> searched;
    const auto reader = logbook::OpenRecords(*in.rdbuf());
    adif::Record record;
    std::vector<const adif::Field*> added;  // the found fields it lacks
    bool headerWritten = false;
    bool contactRead = false;  // readable or not
    bool toldCharacters = false;
    int status = 0;
    // Written before any record, and then let go of.
    const auto writeHeader = [&] {
        if (writer) {
            const std::vector<adif::Field> ours = logbook::OurHeaderFields(run.createdTimestamp);
            writer->header(kHeaderText, logbook::HeaderFields(ours, reader->header()));
        }
        reader->forgetHeader();
        headerWritten = true;
        if (!reader->headerError().empty()) {
            progress.erase();
            err << "korvex-lookup: " << run.inputName << ", kop: " << reader->headerError() << "\n" << std::flush;
            status = 1;
        }
    };
    while (true) {
        try {
            if (!reader->next(record)) break;
        } catch (const std::bad_alloc&) {
            skipped(record.number, "onvoldoende geheugen om het record te lezen; overgeslagen");
            status = 1;
            contactRead = true;
            continue;
        }
        if (!headerWritten) writeHeader();
        contactRead = true;
        if (!toldCharacters && reader->charactersCounted()) {
            toldCharacters = true;
            progress.erase();
            err << "korvex-lookup: " << run.inputName
                << ": de lengtes in dit bestand tellen tekens, geen bytes; waarden in UTF-8 zijn zo gelezen\n"
                << std::flush;
        }
        if (!record.error.empty()) {
            skipped(record.number, record.error + "; overgeslagen");
            status = 1;
            continue;
        }
        const std::string callSign = CallSignOf(record);
        if (callSign.empty()) {
            skipped(record.number, record.find("CALL") == nullptr ? "geen veld CALL; niet opgezocht"
                                                                  : "geen roepnaam in CALL; niet opgezocht");
            status = 1;
            if (writer) writer->record(record, {});
            continue;
        }
        const std::string key = Key(callSign, run.paste);
        const std::vector<adif::Field> none;
        const std::vector<adif::Field>* found = &none;
        if (SearchTakes(key)) {
            auto station = searched.find(key);
            if (station == searched.end()) {
                if (writer) writer->flush();
                out.flush();
                progress.at(searched.size(), key);
                std::vector<adif::Field> fields;
                std::string printed;
                if (!WithMemoryFor(key, progress, err, [&] {
                        const LookupResult result = search(key);
                        if (writer) {
                            fields = logbook::FoundFields(result, style);
                        } else {
                            printed = Printed(result, run.format, run.valuesOnly);
                        }
                    })) {
                    status = 1;  // its contacts are written as they came
                }
                progress.erase();
                station = searched.emplace(key, std::move(fields)).first;
                out << printed << std::flush;
            }
            found = &station->second;
        }
        if (!writer) continue;
        try {
            logbook::Fill(record, *found, run.overwrite, added);
        } catch (const std::bad_alloc&) {
            skipped(record.number, "onvoldoende geheugen om het record aan te vullen; ongewijzigd geschreven");
            status = 1;
            added.clear();
        }
        writer->record(record, added);
    }
    if (!headerWritten) writeHeader();
    if (writer) writer->finish();
    out.flush();
    // A logbook without a contact (an empty file, a header alone) would end
    // as quietly as one whose contacts were all done.
    if (!contactRead) err << "korvex-lookup: " << run.inputName << ": geen contacten gelezen\n" << std::flush;
    return status;
}

Logbook::Logbook(const std::string& path) : path_(path) {
    if (path_ == "-") return;
    // A directory opens, but reads as nothing.
    if (std::filesystem::is_directory(path_)) {
        throw UsageError("logboek niet te lezen: " + path_ + ": " + std::strerror(EISDIR));
    }
    file_.reset(open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file_) throw UsageError("logboek niet te lezen: " + path_ + ": " + std::strerror(errno));
}

int Logbook::run(const Options& options, PacedLookup& lookup, std::ostream& out) {
    const bool standardInput = path_ == "-";
    // A file is read twice when the progress line shows: first to count
    // its stations. A pipe can be read only once.
    std::size_t total = 0;
    const bool terminal = isatty(STDERR_FILENO) != 0;
    const std::string name = standardInput ? "standaardinvoer" : path_;
    const std::string failed = "logboek niet te lezen: " + name;
    if (terminal && !standardInput && std::filesystem::is_regular_file(path_)) {
        InputFile counted(file_.get(), failed);
        total = CountCallSigns(counted, options.paste);
        lseek(file_.get(), 0, SEEK_SET);
    }
    // Before it waits for more of the logbook, what is written goes out.
    InputFile file(standardInput ? STDIN_FILENO : file_.get(), failed, [&out] { out.flush(); });
    Progress progress(total, std::cerr, terminal);
    const LogbookRun run{options.format,     options.overwrite, options.paste,   name,
                         CreatedTimestamp(), options.charset,   options.address, options.valuesOnly};
    std::istream in(&file);
    return ProcessLogbook(
        in, run, [&](const std::string& callSign) { return lookup.search(callSign); }, progress, out, std::cerr);
}

}  // namespace korvex::lookup
