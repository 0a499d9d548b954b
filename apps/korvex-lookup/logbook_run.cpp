#include "apps/korvex-lookup/logbook_run.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <list>
#include <new>
#include <set>
#include <unordered_map>

#include "apps/korvex-lookup/output.hpp"
#include "engine/ascii.hpp"
#include "engine/call_sign.hpp"
#include "engine/version.hpp"
#include "logbook/adi_log.hpp"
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

// The stations searched, by call sign, with the fields found for each (for
// a logbook written back; none for the printed forms). What a source
// answers decides how long the fields are, so those kept are bounded in
// all: beyond kKeptBytes the fields of the stations met longest ago are
// let go, and such a station is searched again should it come back.
class SearchedStations {
public:
    struct Station {
        std::size_t ordinal = 0;  // its place among the stations, from 0
        std::vector<adif::Field> fields;
        bool searched = false;  // and its fields held
        std::size_t bytes = 0;
        std::list<Station*>::iterator age;  // in byAge_ while it holds bytes
    };

    // The station of this call sign, new or met before; met now.
    Station& meet(const std::string& key) {
        const auto [found, made] = stations_.try_emplace(key);
        Station& station = found->second;
        if (made) station.ordinal = stations_.size() - 1;
        if (station.bytes > 0) byAge_.splice(byAge_.end(), byAge_, station.age);
        return station;
    }

    // Holds the fields found for the station; true when that let the fields
    // of others go.
    bool keep(Station& station, std::vector<adif::Field> fields) {
        std::size_t bytes = 0;
        for (const auto& f : fields) bytes += sizeof f + f.tag.size() + f.name.size() + f.type.size() + f.value.size();
        bool letGo = false;
        while (bytes_ + bytes > kKeptBytes && !byAge_.empty()) {
            forget(*byAge_.front());
            letGo = true;
        }
        station.fields = std::move(fields);
        station.searched = true;
        station.bytes = bytes;
        bytes_ += bytes;
        if (bytes > 0) station.age = byAge_.insert(byAge_.end(), &station);
        return letGo;
    }

    static constexpr std::size_t kKeptBytes = 16 << 20;

private:
    void forget(Station& station) {
        byAge_.erase(station.age);
        bytes_ -= station.bytes;
        std::vector<adif::Field>().swap(station.fields);
        station.bytes = 0;
        station.searched = false;
    }

    std::unordered_map<std::string, Station> stations_;
    std::list<Station*> byAge_;  // those holding bytes, met longest ago first
    std::size_t bytes_ = 0;
};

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

    // Call signs that the window does not search are not kept.
    SearchedStations stations;
    bool toldLetGo = false;
    const auto searchStation = [&](const std::string& key, SearchedStations::Station& station) {
        if (writer) writer->flush();
        out.flush();
        progress.at(station.ordinal, key);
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
            return false;  // its contacts are written as they came
        }
        progress.erase();
        if (stations.keep(station, std::move(fields)) && !toldLetGo) {
            toldLetGo = true;
            err << "korvex-lookup: " << run.inputName << ": de gevonden waarden nemen meer dan "
                << SearchedStations::kKeptBytes / (1 << 20)
                << " MiB; een station dat het langst niet voorkwam, wordt zo nodig opnieuw opgezocht\n"
                << std::flush;
        }
        out << printed << std::flush;
        return true;
    };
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
            SearchedStations::Station& station = stations.meet(key);
            if (!station.searched && !searchStation(key, station)) {
                status = 1;
                stations.keep(station, {});
            }
            found = &station.fields;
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
    const LogbookRun run{options.format,  options.overwrite, options.paste,     name, logbook::CreatedTimestampNow(),
                         options.charset, options.address,   options.valuesOnly};
    std::istream in(&file);
    return ProcessLogbook(
        in, run, [&](const std::string& callSign) { return lookup.search(callSign); }, progress, out, std::cerr);
}

}  // namespace korvex::lookup
