#include "apps/korvex-lookup/logbook.hpp"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>

#include "apps/korvex-lookup/adif.hpp"
#include "codec/windows1252.hpp"
#include "engine/call_sign.hpp"
#include "engine/text.hpp"
#include "engine/version.hpp"

namespace korvex::lookup {

namespace {

using Found = std::vector<std::pair<std::string, std::string>>;

// The texts the sources write into the window's value fields when they have
// no value to show (the Silent Key notice, the phone lookup's red texts),
// and the panels' status captions.
const char* const kStatusTexts[] = {
    "Fout in verbinding",
    "Roepnaam komt niet voor bij EZ/AT.",
    "Geen reactie van server",
    "Geen gegevens gevonden",
    "Geen vermelding gevonden",
    "Zoekactie verder gestaakt, betreft Silent Key",
    "Als deze gegevens niet juist zijn,",
    "neem dan kontakt op met KADOLT",
    "Niet opgezocht",
    "Niets gevonden",
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A value the window shows, as written into a single-line field: UTF-8,
// control characters as blanks, no blanks around it; "" for a status text.
std::string Value(const Text& shown) {
    std::string value = Windows1252ToUtf8(shown);
    for (char& c : value) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    value = std::string(Trimmed(value));
    const bool status =
        std::any_of(std::begin(kStatusTexts), std::end(kStatusTexts), [&](const char* text) { return value == text; });
    return status ? "" : value;
}

// The city of "1234AB AMSTERDAM": what follows a Dutch postcode (four
// digits and two letters, with or without a blank between them, then a
// blank); the whole text when it does not begin with one.
std::string City(const std::string& postcodeAndCity) {
    const std::string& t = postcodeAndCity;
    if (t.size() < 7 || !std::all_of(t.begin(), t.begin() + 4, IsDigit)) return t;
    const std::size_t letters = t[4] == ' ' ? 5 : 4;
    if (t.size() < letters + 4 || !IsLetter(t[letters]) || !IsLetter(t[letters + 1]) || t[letters + 2] != ' ') {
        return t;
    }
    return std::string(Trimmed(std::string_view(t).substr(letters + 3)));
}

// The window shows the homepage without its scheme; it opens it over http.
std::string Web(const std::string& homepage) {
    if (homepage.empty()) return "";
    const std::string scheme = Lower(homepage.substr(0, 8));
    if (scheme.rfind("http://", 0) == 0 || scheme.rfind("https://", 0) == 0) return homepage;
    return "http://" + homepage;
}

// Name, street, postcode and city, and country, each on a line of its own
// (ADIF's line end is CR LF); nothing without a street or a city.
std::string Address(const std::vector<std::string>& lines) {
    if (lines[1].empty() && lines[2].empty()) return "";
    std::string address;
    for (const auto& line : lines) {
        if (line.empty()) continue;
        if (!address.empty()) address += "\r\n";
        address += line;
    }
    return address;
}

std::string AsciiUpper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// The call sign a readable contact asks to search; "" when it has none.
std::string CallSignOf(const adif::Record& record) {
    const adif::Field* call = record.Find("CALL");
    return call == nullptr ? "" : BaseCallSign(call->value);
}

// The call sign as it is searched. Typing upper-cases it, so its case does
// not make it another call sign; a pasted one is searched as it stands.
std::string Key(const std::string& callSign, bool paste) { return paste ? callSign : AsciiUpper(callSign); }

std::size_t CountCallSigns(std::istream& in, bool paste) {
    std::set<std::string> keys;
    adif::Reader reader(in);
    adif::Record record;
    while (reader.Next(record)) {
        const std::string callSign = record.error.empty() ? CallSignOf(record) : "";
        if (!callSign.empty()) keys.insert(Key(callSign, paste));
    }
    return keys.size();
}

// Our header: the fields that say what wrote the file, then the input's
// header fields other than those, unchanged (they may define user fields
// that its contacts use).
std::string Header(const std::vector<adif::Field>& input, const std::string& createdTimestamp) {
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
    return adif::HeaderText(
        std::string("korvex-lookup (Korvex ") + version::kText + "): logboek aangevuld met de gevonden gegevens",
        fields);
}

std::string CreatedTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d %H%M%S", &utc);
    return text;
}

}  // namespace

Found FoundFields(const LookupResult& r) {
    const std::string naam = Value(r.lblNaam2), woonplaats = Value(r.lblWoonplaats2);
    return {
        {"NAME", naam},
        {"ADDRESS", Address({naam, Value(r.lblAdres2), woonplaats, Value(r.lblLand2)})},
        {"QTH", City(woonplaats)},
        {"EMAIL", Value(r.lblEmail2)},
        {"WEB", Web(Value(r.lblHomepage2))},
        {"APP_KORVEX_LICENCE", Value(r.lblMachtiging2)},
        {"APP_KORVEX_LICENCE_BEGIN", Value(r.lblBeginMachtiging2)},
        {"APP_KORVEX_LICENCE_END", Value(r.lblEindeMachtiging2)},
        {"APP_KORVEX_FIRST_NAME", Value(r.lblVoornaam2)},
        {"APP_KORVEX_AX25", Value(r.lblAX252)},
        {"APP_KORVEX_QSL_REGION", Value(r.lblRegio2)},
        {"APP_KORVEX_PHONE", Value(r.lblTelefoon2)},
    };
}

int ProcessLogbook(std::istream& in, const LogbookRun& run, const SearchFunction& search, Progress& progress,
                   std::ostream& out, std::ostream& err) {
    const bool adifOut = run.format == Format::Adif;
    const auto skipped = [&](const adif::Record& record, const std::string& why) {
        progress.Erase();
        err << "korvex-lookup: " << run.inputName << ", record " << record.number << ": " << why << "\n" << std::flush;
    };
    if (run.format == Format::Csv) out << CsvHeader() << std::flush;

    std::map<std::string, Found> searched;  // by call sign; the found fields only for ADIF
    adif::Reader reader(in);
    adif::Record record;
    bool headerWritten = false;
    int status = 0;
    while (reader.Next(record)) {
        if (adifOut && !headerWritten) {
            out << Header(reader.Header(), run.createdTimestamp);
            headerWritten = true;
        }
        if (!record.error.empty()) {
            skipped(record, record.error + "; overgeslagen");
            status = 1;
            continue;
        }
        const std::string callSign = CallSignOf(record);
        if (callSign.empty()) {
            skipped(record, record.Find("CALL") == nullptr ? "geen veld CALL; niet opgezocht"
                                                           : "geen roepnaam in CALL; niet opgezocht");
            status = 1;
            if (adifOut) out << adif::RecordText(record) << std::flush;
            continue;
        }
        const std::string key = Key(callSign, run.paste);
        auto found = searched.find(key);
        if (found == searched.end()) {
            progress.At(searched.size(), adif::Printable(key));
            Found fields;
            std::string printed;
            if (!WithMemoryFor(key, progress, err, [&] {
                    const LookupResult result = search(key);
                    if (adifOut) {
                        fields = FoundFields(result);
                    } else {
                        printed = Printed(result, run.format);
                    }
                })) {
                status = 1;  // its contacts are written as they came
            }
            progress.Erase();
            found = searched.emplace(key, std::move(fields)).first;
            out << printed << std::flush;
        }
        if (adifOut) {
            adif::Fill(record, found->second, run.overwrite);
            out << adif::RecordText(record) << std::flush;
        }
    }
    if (adifOut && !headerWritten) out << Header(reader.Header(), run.createdTimestamp) << std::flush;
    return status;
}

Logbook::Logbook(const std::string& path) : path_(path) {
    if (path_ == "-") return;
    if (!std::filesystem::is_directory(path_)) file_.open(path_, std::ios::binary);
    if (!file_.is_open()) throw UsageError("logboek niet te lezen: " + path_);
}

int Logbook::Run(const Options& options, PacedLookup& lookup) {
    const bool standardInput = path_ == "-";
    std::istream& in = standardInput ? std::cin : file_;
    // A file is read twice: first to count its call signs for the progress
    // line. A pipe can be read only once.
    std::size_t total = 0;
    if (!standardInput && std::filesystem::is_regular_file(path_)) {
        total = CountCallSigns(file_, options.paste);
        file_.clear();
        file_.seekg(0);
    }
    Progress progress(total);
    const LogbookRun run{options.format, options.overwrite, options.paste, standardInput ? "standaardinvoer" : path_,
                         CreatedTimestamp()};
    return ProcessLogbook(
        in, run, [&](const std::string& callSign) { return lookup.Search(callSign); }, progress, std::cout, std::cerr);
}

}  // namespace korvex::lookup
