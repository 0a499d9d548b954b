#include "apps/korvex-lookup/logbook.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <new>
#include <set>
#include <unordered_map>

#include "apps/korvex-lookup/adif.hpp"
#include "apps/korvex-lookup/adx.hpp"
#include "apps/korvex-lookup/output.hpp"
#include "codec/ascii_text.hpp"
#include "codec/windows1252.hpp"
#include "engine/ascii.hpp"
#include "engine/call_sign.hpp"
#include "engine/captions.hpp"
#include "engine/display_fields.hpp"
#include "engine/text.hpp"
#include "engine/version.hpp"

namespace korvex::lookup {

namespace {

// Control characters of Windows-1252: C0, DEL, and the five bytes that
// stand for the C1 controls of their number.
bool IsWindows1252Control(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return IsControl(c) || byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

// A value the window shows, as written into a single-line field (still in
// Windows-1252): control characters as blanks, no blanks around it; "" for
// a status text.
Text Value(const Text& shown) {
    Text value = shown;
    std::replace_if(value.begin(), value.end(), IsWindows1252Control, ' ');
    value = Text(TrimBlanks(value));
    const bool status = std::any_of(std::begin(kNoValueTexts), std::end(kNoValueTexts),
                                    [&](const char* text) { return value == text; });
    return status ? "" : value;
}

// The city of "1234AB AMSTERDAM": what follows a Dutch postcode (four
// digits and two letters, with or without a blank between them, then a
// blank); the whole text when it does not begin with one.
Text City(const Text& postcodeAndCity) {
    const Text& t = postcodeAndCity;
    if (t.size() < 7 || !std::all_of(t.begin(), t.begin() + 4, IsDigit)) return t;
    const std::size_t letters = t[4] == ' ' ? 5 : 4;
    if (t.size() < letters + 4 || !IsLetter(t[letters]) || !IsLetter(t[letters + 1]) || t[letters + 2] != ' ') {
        return t;
    }
    return Text(TrimBlanks(std::string_view(t).substr(letters + 3)));
}

// The window shows the homepage without its scheme; it opens it over http.
Text Web(const Text& homepage) {
    if (homepage.empty()) return "";
    if (StartsWithNoCase(homepage, "http://") || StartsWithNoCase(homepage, "https://")) return homepage;
    return "http://" + homepage;
}

// Name, street, postcode and city, and country, on one line joined by ", "
// or each on a line of its own (ADIF's line end is CR LF); nothing without
// a street or a city.
Text Address(const std::vector<Text>& parts, AddressLines lines) {
    if (parts[1].empty() && parts[2].empty()) return "";
    const char* const separator = lines == AddressLines::One ? ", " : "\r\n";
    Text address;
    for (const auto& part : parts) {
        if (part.empty()) continue;
        if (!address.empty()) address += separator;
        address += part;
    }
    return address;
}

// The value of a contact's field that a display field fills, as the field
// holds it.
Text FoundValue(const DisplayField& from, const DisplayTexts& shown, AddressLines lines) {
    const Text value = Value(shown.*from.text);
    const std::string_view name = from.adif;
    if (name == "ADDRESS") {
        return Address({Value(shown.lblNaam2), value, Value(shown.lblWoonplaats2), Value(shown.lblLand2)}, lines);
    }
    if (name == "QTH") return City(value);
    if (name == "WEB") return Web(value);
    return value;
}

// The name of the field that holds the whole text of a field in ADX.
std::string IntlTwin(std::string_view name) { return std::string(name) + "_INTL"; }

// Whether a field that is written has a twin that is written too.
bool HasIntlTwin(std::string_view name) {
    return std::find(std::begin(adif::kWrittenNames), std::end(adif::kWrittenNames), IntlTwin(name)) !=
           std::end(adif::kWrittenNames);
}

// The call sign a readable contact asks to search; "" when it has none.
std::string CallSignOf(const adif::Record& record) {
    const adif::Field* call = record.find("CALL");
    return call == nullptr ? "" : BaseCallSign(call->value);
}

// The call sign as it is searched. Typing upper-cases it, so its case does
// not make it another call sign; a pasted one is searched as it stands.
std::string Key(const std::string& callSign, bool paste) { return paste ? callSign : AsciiUpper(callSign); }

// The stations that the window searches, for the progress line.
std::size_t CountCallSigns(std::streambuf& in, bool paste) {
    std::set<std::string> keys;
    const auto reader = OpenRecords(in);
    adif::Record record;
    while (reader->next(record)) {
        const std::string key = record.error.empty() ? Key(CallSignOf(record), paste) : "";
        if (WindowSearches(key)) keys.insert(key);
    }
    return keys.size();
}

// What a logbook is written back as.
class LogbookWriter {
public:
    virtual ~LogbookWriter() = default;
    virtual void header(const std::string& freeText, const std::vector<adif::Field>& fields) = 0;
    virtual void record(const adif::Record& record, const std::vector<const adif::Field*>& added) = 0;
    virtual void flush() = 0;
    virtual void finish() { flush(); }
};

class AdiWriter : public LogbookWriter {
public:
    explicit AdiWriter(std::ostream& out) : out_(out) {}
    void header(const std::string& freeText, const std::vector<adif::Field>& fields) override {
        out_ << adif::HeaderText(freeText, fields);
    }
    void record(const adif::Record& record, const std::vector<const adif::Field*>& added) override {
        // Straight to the stream's buffer, a record of the usual size in
        // one piece (a long one is not held twice): what it throws comes
        // through.
        constexpr std::size_t kInOnePiece = 1 << 16;
        if (adif::RecordSize(record, added) > kInOnePiece) {
            adif::WriteRecord(out_, record, added);
            return;
        }
        adif::SetRecordText(text_, record, added);
        out_.rdbuf()->sputn(text_.data(), static_cast<std::streamsize>(text_.size()));
    }
    void flush() override { out_.flush(); }

private:
    std::ostream& out_;
    std::string text_;  // a record's, in the storage of the one before
};

class AdxWriter : public LogbookWriter {
public:
    explicit AdxWriter(std::ostream& out) : out_(out), writer_(out) {}
    void header(const std::string& freeText, const std::vector<adif::Field>& fields) override {
        writer_.header(freeText, fields);
    }
    void record(const adif::Record& record, const std::vector<const adif::Field*>& added) override {
        writer_.record(record, added);
    }
    void flush() override {
        writer_.flush();
        out_.flush();
    }
    void finish() override {
        writer_.finish();
        out_.flush();
    }

private:
    std::ostream& out_;
    adx::Writer writer_;
};

std::unique_ptr<LogbookWriter> WriterFor(Format format, std::ostream& out) {
    if (format == Format::Adif) return std::make_unique<AdiWriter>(out);
    if (format == Format::Adx) return std::make_unique<AdxWriter>(out);
    return nullptr;
}

// Our header: the fields that say what wrote the file, then the input's
// header fields other than those, unchanged (they may define user fields
// that its contacts use).
std::vector<adif::Field> HeaderFields(const std::vector<adif::Field>& input, const std::string& createdTimestamp) {
    std::vector<adif::Field> fields = {
        adif::MakeField("ADIF_VER", "3.1.4"),
        adif::MakeField("CREATED_TIMESTAMP", createdTimestamp),
        adif::MakeField("PROGRAMID", "Korvex"),
        adif::MakeField("PROGRAMVERSION", version::kText),
    };
    const std::size_t ours = fields.size();
    for (const auto& field : input) {
        const bool replaced = std::any_of(fields.begin(), fields.begin() + static_cast<std::ptrdiff_t>(ours),
                                          [&](const adif::Field& f) { return adif::SameName(f.name, field.name); });
        if (!replaced) fields.push_back(field);
    }
    return fields;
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

bool WindowSearches(const std::string& callSign) {
    const auto searched = [](std::string_view typed) {
        return typed.size() >= 3 && typed.size() <= 6 && typed[0] == 'P' && IsDigit(typed[2]);
    };
    const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    // ASCII is typed as it stands.
    if (std::all_of(callSign.begin(), callSign.end(), ascii)) return searched(callSign);
    return searched(Utf8ToWindows1252(callSign));
}

std::vector<adif::Field> FoundFields(const DisplayTexts& shown, const FoundStyle& style) {
    const bool adx = style.format == Format::Adx;
    const bool utf8 = !adx && style.charset == Charset::Utf8;
    std::vector<adif::Field> fields;
    for (const std::string_view name : adif::kWrittenNames) {
        const DisplayField* from = DisplayFieldForAdif(name);
        if (from == nullptr) continue;  // a field of the header, or an _INTL twin
        const Text value = FoundValue(*from, shown, style.address);
        if (value.empty()) continue;
        const bool ours = name.starts_with("APP_");
        fields.push_back(
            adif::MakeField(name, utf8 ? Windows1252ToUtf8(value) : AsciiOf(value), adx && ours ? "S" : ""));
        if (adx && HasIntlTwin(name)) fields.push_back(adif::MakeField(IntlTwin(name), Windows1252ToUtf8(value)));
    }
    return fields;
}

std::unique_ptr<adif::RecordReader> OpenRecords(std::streambuf& in) {
    std::string head(512, '\0');
    head.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.sgetn(head.data(), 512), 0)));
    if (adx::LooksLikeXml(head)) return std::make_unique<adx::Reader>(in, head);
    return std::make_unique<adif::Reader>(in, head);
}

int ProcessLogbook(std::istream& in, const LogbookRun& run, const SearchFunction& search, Progress& progress,
                   std::ostream& out, std::ostream& err) {
    const auto writer = WriterFor(run.format, out);
    const FoundStyle style{run.format, run.charset, run.address};
    const auto skipped = [&](std::size_t number, const std::string& why) {
        progress.erase();
        err << "korvex-lookup: " << run.inputName << ", record " << number << ": " << why << "\n" << std::flush;
    };
    if (run.format == Format::Csv) out << CsvHeader() << std::flush;

    // The stations searched, by call sign; their found fields only for a
    // logbook written back. Call signs that the window does not search are
    // not kept.
    std::unordered_map<std::string, std::vector<adif::Field>> searched;
    const auto reader = OpenRecords(*in.rdbuf());
    adif::Record record;
    std::vector<const adif::Field*> added;  // the found fields it lacks
    bool headerWritten = false;
    int status = 0;
    const auto writeHeader = [&] {
        if (writer && !headerWritten) writer->header(kHeaderText, HeaderFields(reader->header(), run.createdTimestamp));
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
            continue;
        }
        if (!headerWritten) writeHeader();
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
        if (WindowSearches(key)) {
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
                            fields = FoundFields(result, style);
                        } else {
                            printed = Printed(result, run.format);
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
            adif::Fill(record, *found, run.overwrite, added);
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
    return status;
}

Logbook::Logbook(const std::string& path) : path_(path) {
    if (path_ == "-") return;
    if (!std::filesystem::is_directory(path_)) fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw UsageError("logboek niet te lezen: " + path_);
}

Logbook::~Logbook() {
    if (fd_ >= 0) close(fd_);
}

int Logbook::run(const Options& options, PacedLookup& lookup, std::ostream& out) {
    const bool standardInput = path_ == "-";
    // A file is read twice when the progress line shows: first to count
    // its stations. A pipe can be read only once.
    std::size_t total = 0;
    const bool terminal = isatty(STDERR_FILENO) != 0;
    if (terminal && !standardInput && std::filesystem::is_regular_file(path_)) {
        InputFile counted(fd_);
        total = CountCallSigns(counted, options.paste);
        lseek(fd_, 0, SEEK_SET);
    }
    // Before it waits for more of the logbook, what is written goes out.
    InputFile file(standardInput ? STDIN_FILENO : fd_, [&out] { out.flush(); });
    Progress progress(total, std::cerr, terminal);
    const LogbookRun run{
        options.format,     options.overwrite, options.paste,  standardInput ? "standaardinvoer" : path_,
        CreatedTimestamp(), options.charset,   options.address};
    std::istream in(&file);
    return ProcessLogbook(
        in, run, [&](const std::string& callSign) { return lookup.search(callSign); }, progress, out, std::cerr);
}

}  // namespace korvex::lookup
