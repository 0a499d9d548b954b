// Logbook files as the common programs write them (tests/apps/logbooks: a
// confirmation service's download, a digital-mode program's log, a logbook
// program's export with CR LF and type indicators, an ADX file with _INTL
// and user-defined fields), each read, filled from a table, written in
// every form by korvex-lookup's logbook run and read back.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "apps/korvex-lookup/logbook_run.hpp"
#include "apps/korvex-lookup/report.hpp"
#include "codec/windows1252.hpp"
#include "engine/call_sign.hpp"
#include "logbook/adif.hpp"
#include "logbook/records.hpp"

namespace korvex::lookup {
namespace {

namespace adif = logbook::adif;

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Binary mode keeps the CR LF pairs as they are on disk, which the byte-for-byte comparisons need.
// A file that can't be opened gives an empty string, and the test stops on that before it reads
// on.
std::string Contents(const std::string& name) {
    std::ifstream in(std::string(KORVEX_LOGBOOKS_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Read {
    std::vector<adif::Field> header;
    std::vector<adif::Record> records;
};

// Every record readable, whichever form the text is in.
Read ReadBack(const std::string& text) {
    std::istringstream in(text);
    const auto reader = logbook::OpenRecords(*in.rdbuf());
    Read read;
    adif::Record record;
    while (reader->next(record)) {
        EXPECT_EQ(record.error, "") << "record " << record.number;
        read.records.push_back(record);
    }
    EXPECT_EQ(reader->headerError(), "");
    read.header = reader->header();
    return read;
}

// What the window shows for the two Dutch stations of the files.
LookupResult Shown(const std::string& callSign) {
    LookupResult r;
    r.input = callSign;
    if (callSign == "PA3XYZ") {
        r.lblNaam2 = "Jos\xE9 M\xFCller";
        r.lblAdres2 =
            "'t H\xF6"
            "fje 12";
        r.lblWoonplaats2 = "2500AB 'S-GRAVENHAGE";
        r.lblLand2 = "Netherlands";
        r.lblEmail2 = "jose@example.nl";
        r.lblHomepage2 = "www.example.nl/~pa3xyz";
        r.lblMachtiging2 = "F";
        r.lblVoornaam2 = "Jos\xE9";
        r.lblTelefoon2 = "Niets gevonden";
    } else if (callSign == "PD0KOR") {
        r.lblNaam2 = "K. Bakker";
        r.lblWoonplaats2 = "3511AB UTRECHT";
        r.lblEmail2 = "k.bakker@example.nl";
    }
    return r;
}

// One way to write a logbook. The name becomes part of the test's name, so it must be unique and
// hold only letters, digits and underscores.
struct Form {
    const char* name;
    Format format;
    Charset charset;
    AddressLines address;
};

const Form kForms[] = {
    {"adi_strict", Format::Adif, Charset::Ascii, AddressLines::One},
    {"adi_strict_multiline", Format::Adif, Charset::Ascii, AddressLines::Multiple},
    {"adi_utf8", Format::Adif, Charset::Utf8, AddressLines::One},
    {"adx", Format::Adx, Charset::Ascii, AddressLines::One},
};

// The fields the stations get, in the order they are added, by form.
Pairs Added(const std::string& station, const Form& form) {
    // The order of the pairs matters, since the test compares them as a list. In ADX the text
    // fields are followed by their _INTL twin, except the APP_ ones, EMAIL and WEB.
    const bool adx = form.format == Format::Adx;
    const std::string lines = form.address == AddressLines::One ? ", " : "\r\n";
    if (station == "PD0KOR") {
        Pairs p = {{"NAME", "K. Bakker"}};
        if (adx) p.push_back({"NAME_INTL", "K. Bakker"});
        p.push_back({"ADDRESS", "K. Bakker" + lines + "3511AB UTRECHT"});
        if (adx) p.push_back({"ADDRESS_INTL", "K. Bakker, 3511AB UTRECHT"});
        p.push_back({"QTH", "UTRECHT"});
        if (adx) p.push_back({"QTH_INTL", "UTRECHT"});
        p.push_back({"EMAIL", "k.bakker@example.nl"});
        return p;
    }
    if (station != "PA3XYZ") return {};
    // ADX doesn't use the UTF-8 spelling in the plain fields: those stay ASCII, with Jose Muller
    // in NAME and the accented letters in NAME_INTL.
    const bool utf8 = form.charset == Charset::Utf8 && !adx;
    const std::string name = utf8 ? "Jos\xC3\xA9 M\xC3\xBCller" : "Jose Muller";
    const std::string street = utf8 ? "'t H\xC3\xB6"
                                      "fje 12"
                                    : "'t Hofje 12";
    Pairs p = {{"NAME", name}};
    if (adx) p.push_back({"NAME_INTL", "Jos\xC3\xA9 M\xC3\xBCller"});
    p.push_back({"ADDRESS", name + lines + street + lines + "2500AB 'S-GRAVENHAGE" + lines + "Netherlands"});
    if (adx) {
        p.push_back({"ADDRESS_INTL",
                     "Jos\xC3\xA9 M\xC3\xBCller, 't H\xC3\xB6"
                     "fje 12, 2500AB 'S-GRAVENHAGE, Netherlands"});
    }
    p.push_back({"QTH", "'S-GRAVENHAGE"});
    if (adx) p.push_back({"QTH_INTL", "'S-GRAVENHAGE"});
    p.push_back({"EMAIL", "jose@example.nl"});
    p.push_back({"WEB", "http://www.example.nl/~pa3xyz"});
    p.push_back({"APP_KORVEX_LICENCE", "F"});
    p.push_back({"APP_KORVEX_FIRST_NAME", utf8 ? "Jos\xC3\xA9" : "Jose"});
    return p;
}

// What a contact that holds a value (or its _INTL twin) does not get.
Pairs Without(Pairs added, const adif::Record& original) {
    const auto holds = [&](const std::string& name) {
        const adif::Field* f = original.find(name);
        return f != nullptr && f->value.find_first_not_of(" \r\n") != std::string::npos;
    };
    std::erase_if(added, [&](const auto& field) {
        const std::string& n = field.first;
        const std::string twin = n.ends_with("_INTL") ? n.substr(0, n.size() - 5) : n + "_INTL";
        return holds(n) || holds(twin);
    });
    return added;
}

// A strict ADIF check of a field Korvex adds to an ADI file: String fields
// hold printable ASCII only; ADDRESS, a MultilineString, also CR LF.
bool StrictlyValid(const adif::Field& field) {
    for (std::size_t i = 0; i < field.value.size(); ++i) {
        const char c = field.value[i];
        // Only a CR with an LF right after it passes, and only in ADDRESS. A lone CR or LF falls
        // through to the range check below and is refused.
        const bool lineEnd =
            field.name == "ADDRESS" && c == '\r' && i + 1 < field.value.size() && field.value[i + 1] == '\n';
        if (lineEnd) {
            ++i;
            continue;
        }
        // Bytes above 7F are refused whether char is signed or not: they are then either negative,
        // so below the blank, or above the tilde.
        if (c < ' ' || c > '~') return false;
    }
    // The length counts bytes and no type indicator may follow it, as in <QTH:7> for UTRECHT.
    return field.tag == "<" + field.name + ":" + std::to_string(field.value.size()) + ">";
}

struct FileCase {
    const char* file;
    std::size_t contacts;
    bool countsCharacters = false;  // its lengths count UTF-8 characters, as the run says once
    // Read from disk only when a case gives no text of its own. The initializer uses file, which
    // therefore has to be declared before it.
    std::string text = Contents(file);
};

// A header and a contact of the most fields a record is read with: filled,
// they still come back whole.
std::string MostFields() {
    std::string fields;
    // Starts at 1 to leave room for one more field: the extra X in the header and CALL in the
    // contact each bring the count to exactly kMostFields.
    for (std::size_t i = 1; i < adif::kMostFields; ++i) fields += "<X:1>x";
    return "<X:1>x" + fields + "<EOH>\n<CALL:6>PA3XYZ" + fields + "<EOR>\n";
}

// Makes googletest show the file name for a failing case instead of the bytes of the whole
// parameter.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.file; }

class LogbookFile : public ::testing::TestWithParam<std::tuple<FileCase, Form>> {};

TEST_P(LogbookFile, ComesBackWithEveryFieldAndTheFoundOnes) {
    const auto& [file, form] = GetParam();
    const std::string& text = file.text;
    ASSERT_FALSE(text.empty()) << file.file;
    const Read input = ReadBack(text);
    ASSERT_EQ(input.records.size(), file.contacts);

    std::istringstream in(text);
    std::ostringstream out, err;
    Progress quiet(0, err, false);
    LogbookRun run{form.format, false, false, file.file, "20240301 120000", form.charset, form.address};
    std::vector<std::string> asked;
    const int status = ProcessLogbook(
        in, run,
        [&](const std::string& c) {
            asked.push_back(c);
            return Shown(c);
        },
        quiet, out, err);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(err.str(), file.countsCharacters ? "korvex-lookup: " + std::string(file.file) +
                                                     ": de lengtes in dit bestand tellen tekens, geen bytes; waarden "
                                                     "in UTF-8 zijn zo gelezen\n"
                                               : "")
        << "every contact read, the end marker too";
    EXPECT_EQ(out.str().rfind(form.format == Format::Adx ? "<?xml" : "korvex-lookup (Korvex", 0), 0u);

    const Read output = ReadBack(out.str());
    ASSERT_EQ(output.records.size(), input.records.size()) << out.str();
    const bool sameForm = (form.format == Format::Adx) == (std::string(file.file).ends_with(".adx"));
    for (std::size_t i = 0; i < input.records.size(); ++i) {
        SCOPED_TRACE("contact " + std::to_string(i + 1));
        const auto& original = input.records[i].fields;
        const auto& written = output.records[i].fields;
        ASSERT_GE(written.size(), original.size());
        for (std::size_t k = 0; k < original.size(); ++k) {
            EXPECT_TRUE(adif::SameName(written[k].name, original[k].name)) << written[k].name;
            // ADX holds UTF-8: a value in another encoding is taken as
            // Windows-1252.
            const std::string& value = original[k].value;
            EXPECT_EQ(written[k].value, form.format == Format::Adx && !IsUtf8(value) ? Windows1252ToUtf8(value) : value)
                << written[k].name;
            // In its own form a field comes back byte for byte; in the
            // other the type indicator stays with the fields that ADX
            // types (application-defined ones).
            if (sameForm) {
                EXPECT_EQ(written[k].tag, original[k].tag);
            }
            if (!sameForm && original[k].name.starts_with("APP_")) {
                EXPECT_EQ(written[k].type, original[k].type);
            }
        }
        Pairs added;
        for (std::size_t k = original.size(); k < written.size(); ++k) {
            added.emplace_back(written[k].name, written[k].value);
            if (form.format == Format::Adif && form.charset == Charset::Ascii) {
                EXPECT_TRUE(StrictlyValid(written[k])) << written[k].tag << written[k].value;
            }
            if (form.format == Format::Adx && written[k].name.starts_with("APP_KORVEX_")) {
                EXPECT_EQ(written[k].type, "S");
            }
        }
        const adif::Field* call = input.records[i].find("CALL");
        ASSERT_NE(call, nullptr);
        std::string station = BaseCallSign(call->value);
        for (char& c : station) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(added, Without(Added(station, form), input.records[i]));
    }
    // The stations the window searches, each once.
    for (const auto& c : asked) EXPECT_TRUE(c == "PA3XYZ" || c == "PD0KOR") << c;

    // The input's own header fields stay, the definitions of its user
    // fields among them.
    for (const auto& field : input.header) {
        if (adif::SameName(field.name, "ADIF_VER") || adif::SameName(field.name, "PROGRAMID") ||
            adif::SameName(field.name, "PROGRAMVERSION") || adif::SameName(field.name, "CREATED_TIMESTAMP")) {
            continue;
        }
        const auto kept = std::find_if(output.header.begin(), output.header.end(), [&](const adif::Field& f) {
            return adif::SameName(f.name, field.name) && f.value == field.value && f.type == field.type;
        });
        EXPECT_NE(kept, output.header.end()) << field.tag << field.value;
    }
}

// The values of the files whose lengths count characters come whole, and
// those of a Windows-1252 file as their bytes.
struct ValueRead {
    const char* file;
    std::size_t contact;  // from 1
    const char* field;
    std::string value;
};

void PrintTo(const ValueRead& v, std::ostream* os) { *os << v.file << " " << v.contact << " " << v.field; }

class LogbookValue : public ::testing::TestWithParam<ValueRead> {};

TEST_P(LogbookValue, IsReadWhole) {
    const ValueRead& v = GetParam();
    const Read read = ReadBack(Contents(v.file));
    ASSERT_GE(read.records.size(), v.contact);
    const adif::Field* field = read.records[v.contact - 1].find(v.field);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->value, v.value);
}

INSTANTIATE_TEST_SUITE_P(Values, LogbookValue,
                         ::testing::Values(
                             // PyQSO 1.1.0, after a --charset utf-8 import of PA3EEE (the blank
                             // that stood behind the name was taken into it).
                             ValueRead{"pyqso-export.adi", 1, "NAME", "Jos\xC3\xA9 &#200;. M\xC3\xBCller "},
                             ValueRead{"pyqso-export.adi", 1, "ADDRESS",
                                       "Jos\xC3\xA9 &#200;. M\xC3\xBCller, 't H\xC3\xB6"
                                       "fje 12, 2500AB 'S-GRAVENHAGE, Netherlands"},
                             ValueRead{"pyqso-export.adi", 1, "COUNTRY", "Netherlands"},
                             ValueRead{"pyqso-export.adi", 2, "NOTES",
                                       "Zo\xC3\xAB uit \xC3\x86r\xC3\xB8, 73 \xE2\x9C\x93"},
                             // The length in bytes ends inside the last character.
                             ValueRead{"pyqso-export.adi", 2, "NAME", "Andr\xC3\xA9"},
                             ValueRead{"cqrlog-export.adi", 1, "NAME", "Jos\xC3\xA9 &#200;. M\xC3\xBCller"},
                             ValueRead{"cqrlog-export.adi", 1, "QTH", "'S-GRAVENHAGE"},
                             ValueRead{"cqrlog-export.adi", 2, "QTH",
                                       "\xC3\x9C"
                                       "rdingen"},
                             ValueRead{"cqrlog-export.adi", 2, "COMMENT", "tnx QSO \xE2\x80\x93 73"},
                             ValueRead{"cqrlog-export.adi", 2, "APP_CQRLOG_DXCC", "PA"},
                             ValueRead{"windows-1252.adi", 1, "NAME", "Jos\xE9 M\xFCller"},
                             // A last byte that would begin a UTF-8 character.
                             ValueRead{"windows-1252.adi", 2, "NAME",
                                       "Ren\xE9"
                                       "e H\xE9"},
                             ValueRead{"windows-1252.adi", 2, "COMMENT", "\x80 5 voor de QSL \xB1"}),
                         [](const auto& info) {
                             std::string name = std::string(info.param.file) + "_" +
                                                std::to_string(info.param.contact) + "_" + info.param.field;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

INSTANTIATE_TEST_SUITE_P(
    Files, LogbookFile,
    ::testing::Combine(::testing::Values(FileCase{"lotw-download.adi", 3}, FileCase{"wsjtx_log.adi", 4},
                                         FileCase{"logbook-export.adi", 3}, FileCase{"logbook.adx", 3},
                                         FileCase{"pyqso-export.adi", 2, true}, FileCase{"cqrlog-export.adi", 2, true},
                                         FileCase{"windows-1252.adi", 2},
                                         FileCase{"most-fields.adi", 1, false, MostFields()}),
                       ::testing::ValuesIn(kForms)),
    [](const auto& info) {
        std::string name = std::get<0>(info.param).file;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name + "_" + std::get<1>(info.param).name;
    });

}  // namespace
}  // namespace korvex::lookup
