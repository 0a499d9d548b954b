// The ADIF reader and writer of korvex-lookup and its run over a logbook,
// with a search that answers from a table.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "apps/korvex-lookup/adif.hpp"
#include "apps/korvex-lookup/logbook.hpp"
#include "apps/korvex-lookup/options.hpp"
#include "apps/korvex-lookup/report.hpp"
#include "engine/version.hpp"

namespace korvex::lookup {
namespace {

using Strings = std::vector<std::string>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// A field as a test writes it: name, type indicator, value.
struct F {
    std::string name, type, value;
    friend bool operator==(const F&, const F&) = default;
    friend void PrintTo(const F& f, std::ostream* os) {
        *os << f.name << (f.type.empty() ? "" : ":" + f.type) << "=\"" << f.value << "\"";
    }
};

std::vector<F> Fields(const std::vector<adif::Field>& fields) {
    std::vector<F> out;
    for (const auto& f : fields) out.push_back({f.name, f.type, f.value});
    return out;
}

// Every record of the input, readable or not.
std::vector<adif::Record> ReadAll(const std::string& input, std::vector<F>* header = nullptr) {
    std::istringstream in(input);
    adif::Reader reader(in);
    std::vector<adif::Record> records;
    adif::Record record;
    while (reader.next(record)) records.push_back(record);
    if (header != nullptr) *header = Fields(reader.header());
    return records;
}

// ---------------------------------------------------------------------------
// Reading.

struct Expected {
    std::size_t number;
    std::vector<F> fields;
    std::string error;  // a part of the error; "" for a readable record
};

struct ReaderCase {
    const char* name;
    std::string input;
    std::vector<F> header;
    std::vector<Expected> records;
};

void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

class Reading : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(Reading, GivesTheHeaderAndEachRecordWithItsNumber) {
    const ReaderCase& c = GetParam();
    std::vector<F> header;
    const auto records = ReadAll(c.input, &header);
    EXPECT_EQ(header, c.header);
    ASSERT_EQ(records.size(), c.records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i + 1));
        EXPECT_EQ(records[i].number, c.records[i].number);
        EXPECT_EQ(Fields(records[i].fields), c.records[i].fields);
        if (c.records[i].error.empty()) {
            EXPECT_EQ(records[i].error, "");
        } else {
            EXPECT_NE(records[i].error.find(c.records[i].error), std::string::npos) << records[i].error;
        }
    }
}

const F kCall{"CALL", "", "PA3XYZ"};

INSTANTIATE_TEST_SUITE_P(
    Cases, Reading,
    ::testing::Values(
        ReaderCase{"no_header", "<CALL:6>PA3XYZ<EOR>", {}, {{1, {kCall}, ""}}},
        ReaderCase{"header_of_text_and_fields",
                   "Logboek van PA3ABC\r\n<ADIF_VER:5>3.1.1 <PROGRAMID:4>Test\r\n<EOH>\r\n<CALL:6>PA3XYZ <EOR>\r\n",
                   {{"ADIF_VER", "", "3.1.1"}, {"PROGRAMID", "", "Test"}},
                   {{1, {kCall}, ""}}},
        ReaderCase{"header_that_begins_with_a_field",
                   "<ADIF_VER:5>3.1.4<EOH><CALL:6>PA3XYZ<EOR>",
                   {{"ADIF_VER", "", "3.1.4"}},
                   {{1, {kCall}, ""}}},
        ReaderCase{"lower_case_names_and_markers",
                   "<adif_ver:5>3.1.4<eoh><call:6>PA3XYZ<Band:3>20m<eor>",
                   {{"adif_ver", "", "3.1.4"}},
                   {{1, {{"call", "", "PA3XYZ"}, {"Band", "", "20m"}}, ""}}},
        ReaderCase{"type_indicators",
                   "<QSO_DATE:8:D>20240101<CALL:6:S>PA3XYZ<EOR>",
                   {},
                   {{1, {{"QSO_DATE", "D", "20240101"}, {"CALL", "S", "PA3XYZ"}}, ""}}},
        // The length decides where a value ends, whatever it holds.
        ReaderCase{"values_holding_angle_brackets",
                   "<COMMENT:17><EOR> 5 > 3 <CALL><CALL:6>PA3XYZ<EOR>",
                   {},
                   {{1, {{"COMMENT", "", "<EOR> 5 > 3 <CALL"}, kCall}, ""}}},
        ReaderCase{"lengths_count_bytes",
                   "<NAME:5>Jos\xC3\xA9<CALL:6>PA3XYZ<EOR>",
                   {},
                   {{1, {{"NAME", "", "Jos\xC3\xA9"}, kCall}, ""}}},
        ReaderCase{"empty_values_and_text_between_fields",
                   "<CALL:6>PA3XYZ tekst\r\n<NAME:0>\n\t<BAND:3>20m en meer tekst<EOR>\n\nnog tekst",
                   {},
                   {{1, {kCall, {"NAME", "", ""}, {"BAND", "", "20m"}}, ""}}},
        ReaderCase{"eor_without_fields_is_no_record",
                   "<EOH><EOR><CALL:6>PA3XYZ<EOR>\n<EOR><eor><CALL:6>PA0QSL<EOR>",
                   {},
                   {{1, {kCall}, ""}, {2, {{"CALL", "", "PA0QSL"}}, ""}}},
        ReaderCase{"text_before_an_eor_is_no_header",
                   "\n<CALL:6>PA3XYZ<EOR><CALL:6>PA0QSL<EOR>",
                   {},
                   {{1, {kCall}, ""}, {2, {{"CALL", "", "PA0QSL"}}, ""}}},
        // A header's free text is not read as data specifiers.
        ReaderCase{"header_text_with_angle_brackets",
                   "Gemaakt door <Logger>\n<EOH><CALL:6>PA3XYZ<EOR>",
                   {},
                   {{1, {kCall}, ""}}},
        ReaderCase{"not_a_data_specifier",
                   "<CALL:6>PA3XYZ<NAME:x>Jan<EOR><CALL:6>PA0QSL<EOR>",
                   {},
                   {{1, {kCall}, "\"<NAME:x>\" is geen veldaanduiding"}, {2, {{"CALL", "", "PA0QSL"}}, ""}}},
        ReaderCase{"data_specifier_without_its_end",
                   "<CALL:6>PA3XYZ<NAME:3<EOR><CALL:6>PA0QSL<EOR>",
                   {},
                   {{1, {kCall}, "\"<NAME:3\" is geen veldaanduiding"}, {2, {{"CALL", "", "PA0QSL"}}, ""}}},
        ReaderCase{"truncated_last_field",
                   "<CALL:6>PA3XYZ<EOR><CALL:6>PA0QSL<NAME:10>Kees",
                   {},
                   {{1, {kCall}, ""},
                    {2,
                     {{"CALL", "", "PA0QSL"}},
                     "\"NAME\" loopt voorbij het einde van de invoer (10 bytes aangekondigd, 4"}}},
        ReaderCase{"length_too_large_to_hold",
                   "<CALL:6>PA3XYZ<EOR><NAME:99999999999999999999999999>Kees",
                   {},
                   {{1, {kCall}, ""}, {2, {}, "loopt voorbij het einde"}}},
        ReaderCase{"last_record_without_eor",
                   "<CALL:6>PA3XYZ<EOR><CALL:6>PA0QSL\r\n",
                   {},
                   {{1, {kCall}, ""}, {2, {{"CALL", "", "PA0QSL"}}, "niet afgesloten met <EOR>"}}},
        ReaderCase{"eoh_among_the_records",
                   "<CALL:6>PA3XYZ<EOR><CALL:6>PA0QSL<EOH><CALL:6>PA3EEE<EOR>",
                   {},
                   {{1, {kCall}, ""},
                    {2, {{"CALL", "", "PA0QSL"}}, "<EOH> in plaats van <EOR>"},
                    {3, {{"CALL", "", "PA3EEE"}}, ""}}},
        ReaderCase{"garbage_text", "PA3XYZ\nPA0QSL\n\x01\xFF\xFE", {}, {{1, {}, "geen ADIF"}}},
        ReaderCase{"garbage_markup", "<html><body>PA3XYZ</body></html>", {}, {{1, {}, "\"<html>\" is geen"}}},
        // A confirmation service ends its downloads with a tag without a
        // length; behind the last record it ends the input, before a field
        // it is an error of that field's record.
        ReaderCase{"end_marker_after_the_last_record",
                   "<eoh><CALL:6>PA3XYZ<eor>\r\n<APP_LoTW_EOF>\r\n",
                   {},
                   {{1, {kCall}, ""}}},
        ReaderCase{
            "end_marker_and_text_behind_it", "<CALL:6>PA3XYZ<EOR><X_EOF> tekst <Y_EOF>\n", {}, {{1, {kCall}, ""}}},
        ReaderCase{"marker_before_a_field",
                   "<CALL:6>PA3XYZ<EOR><APP_LoTW_EOF><CALL:6>PA0QSL<EOR>",
                   {},
                   {{1, {kCall}, ""}, {2, {{"CALL", "", "PA0QSL"}}, "\"<APP_LoTW_EOF>\" is geen veldaanduiding"}}},
        ReaderCase{"marker_inside_a_record",
                   "<CALL:6>PA3XYZ<MARK><EOR>",
                   {},
                   {{1, {kCall}, "\"<MARK>\" is geen veldaanduiding"}}},
        ReaderCase{"nothing", "", {}, {}}, ReaderCase{"only_blanks", " \r\n\t\n", {}, {}},
        ReaderCase{"only_a_header", "Leeg logboek\n<EOH>\n", {}, {}}),
    [](const ::testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.name); });

// A record of more fields than a logbook program writes is read past and
// skipped; of a header that long the first fields are kept, and the
// reading goes on with the next record.
TEST(Reading, ARecordOfTooManyFieldsIsReadPastAndAHeaderCut) {
    std::string fields;
    for (std::size_t i = 0; i <= adif::kMostFields; ++i) fields += "<X:1>x";
    std::istringstream in(fields + "<EOH>" + fields + "<CALL:6>PA3XYZ<EOR><CALL:6>PA0QSL<EOR>");
    adif::Reader reader(in);
    adif::Record record;
    ASSERT_TRUE(reader.next(record));
    EXPECT_EQ(reader.header().size(), adif::kMostFields);
    EXPECT_NE(reader.headerError().find("meer dan 10000 velden"), std::string::npos) << reader.headerError();
    EXPECT_EQ(record.number, 1u);
    EXPECT_EQ(record.error, "meer dan 10000 velden");
    EXPECT_EQ(record.find("CALL"), nullptr) << "fields beyond the bound are not kept";
    ASSERT_TRUE(reader.next(record));
    EXPECT_EQ(record.error, "");
    EXPECT_EQ(Fields(record.fields), (std::vector<F>{{"CALL", "", "PA0QSL"}}));
    EXPECT_FALSE(reader.next(record));
}

// A record written out and read again gives each field byte for byte,
// data specifier and all.
TEST(Writing, RecordTextGivesEveryFieldBackAsItStood) {
    const std::string input =
        "<call:6:S>PA3XYZ <QSO_DATE:8:D>20240101\n<COMMENT:10><EOR> x\xFF<y <NAME:0>\n<APP_X_Y:4>a\r\nb<EOR>";
    const auto records = ReadAll(input);
    ASSERT_EQ(records.size(), 1u);
    const std::string written = adif::RecordText(records[0]);
    EXPECT_EQ(written,
              "<call:6:S>PA3XYZ <QSO_DATE:8:D>20240101 <COMMENT:10><EOR> x\xFF<y <NAME:0> <APP_X_Y:4>a\r\nb <EOR>\n");
    const auto again = ReadAll(written);
    ASSERT_EQ(again.size(), 1u);
    ASSERT_EQ(again[0].fields.size(), records[0].fields.size());
    for (std::size_t i = 0; i < again[0].fields.size(); ++i) {
        EXPECT_EQ(again[0].fields[i].tag, records[0].fields[i].tag);
        EXPECT_EQ(again[0].fields[i].value, records[0].fields[i].value);
    }
}

TEST(Writing, OurFieldsCountTheBytesOfTheirValue) {
    EXPECT_EQ(adif::MakeField("NAME", "Jos\xC3\xA9 M\xC3\xBCller").tag, "<NAME:13>");
    EXPECT_EQ(adif::MakeField("ADDRESS", "a\r\nb").tag, "<ADDRESS:4>");
    const adif::Field empty = adif::MakeField("QTH", "");
    EXPECT_EQ(empty.tag + empty.value, "<QTH:0>");
}

TEST(Writing, HeaderBeginsWithFreeTextAndEndsWithEoh) {
    const std::string header = adif::HeaderText("Vrije tekst", {adif::MakeField("ADIF_VER", "3.1.4")});
    EXPECT_EQ(header, "Vrije tekst\n<ADIF_VER:5>3.1.4\n<EOH>\n");
}

struct FillCase {
    const char* name;
    std::string record;  // one record, as read
    Pairs found;
    bool overwrite;
    std::string written;
};

void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

class Filling : public ::testing::TestWithParam<FillCase> {};

// Found values as the logbook run makes them.
std::vector<adif::Field> Made(const Pairs& found) {
    std::vector<adif::Field> fields;
    for (const auto& [name, value] : found) fields.push_back(adif::MakeField(name, value));
    return fields;
}

TEST_P(Filling, AddsWhatIsMissingAndKeepsWhatIsHeld) {
    const FillCase& c = GetParam();
    auto records = ReadAll(c.record);
    ASSERT_EQ(records.size(), 1u);
    adif::Fill(records[0], Made(c.found), c.overwrite);
    EXPECT_EQ(adif::RecordText(records[0]), c.written);
}

INSTANTIATE_TEST_SUITE_P(Cases, Filling,
                         ::testing::Values(FillCase{"missing_fields_are_added_in_order",
                                                    "<CALL:6>PA3XYZ<EOR>",
                                                    {{"NAME", "Jan"}, {"QTH", "AMSTERDAM"}},
                                                    false,
                                                    "<CALL:6>PA3XYZ <NAME:3>Jan <QTH:9>AMSTERDAM <EOR>\n"},
                                           FillCase{"empty_found_values_add_nothing",
                                                    "<CALL:6>PA3XYZ<EOR>",
                                                    {{"NAME", ""}, {"QTH", "X"}},
                                                    false,
                                                    "<CALL:6>PA3XYZ <QTH:1>X <EOR>\n"},
                                           FillCase{"a_held_value_is_kept",
                                                    "<CALL:6>PA3XYZ<NAME:3>Bob<EOR>",
                                                    {{"NAME", "Jan"}},
                                                    false,
                                                    "<CALL:6>PA3XYZ <NAME:3>Bob <EOR>\n"},
                                           FillCase{"a_held_value_is_replaced_in_its_place_with_overwrite",
                                                    "<CALL:6>PA3XYZ<NAME:3>Bob<BAND:3>20m<EOR>",
                                                    {{"NAME", "J\xC3\xA1n"}},
                                                    true,
                                                    "<CALL:6>PA3XYZ <NAME:4>J\xC3\xA1n <BAND:3>20m <EOR>\n"},
                                           // Names are one name whatever their case: the field keeps its own
                                           // spelling and type indicator.
                                           FillCase{"a_name_in_another_case_is_the_same_field",
                                                    "<CALL:6>PA3XYZ<name:3:S>Bob<EOR>",
                                                    {{"NAME", "Jan"}},
                                                    true,
                                                    "<CALL:6>PA3XYZ <name:3:S>Jan <EOR>\n"},
                                           FillCase{"a_held_value_in_another_case_is_kept",
                                                    "<CALL:6>PA3XYZ<Name:3>Bob<EOR>",
                                                    {{"NAME", "Jan"}},
                                                    false,
                                                    "<CALL:6>PA3XYZ <Name:3>Bob <EOR>\n"},
                                           FillCase{"an_empty_or_blank_field_is_filled_in_its_place",
                                                    "<CALL:6>PA3XYZ<NAME:0><QTH:2>  <BAND:3>20m<EOR>",
                                                    {{"NAME", "Jan"}, {"QTH", "AMSTERDAM"}},
                                                    false,
                                                    "<CALL:6>PA3XYZ <NAME:3>Jan <QTH:9>AMSTERDAM <BAND:3>20m <EOR>\n"},
                                           FillCase{"the_same_value_leaves_the_field_as_it_stood",
                                                    "<CALL:6>PA3XYZ<NAME:03>Jan<EOR>",
                                                    {{"NAME", "Jan"}},
                                                    true,
                                                    "<CALL:6>PA3XYZ <NAME:03>Jan <EOR>\n"},
                                           // A name held in either form (NAME, NAME_INTL) keeps both; an
                                           // empty one is filled, and its twin added.
                                           FillCase{"a_twin_held_keeps_both_forms",
                                                    "<CALL:6>PA3XYZ<NAME_INTL:5>Jan\xC3\xA9<EOR>",
                                                    {{"NAME", "Jan"}, {"NAME_INTL", "J\xC3\xA1n"}, {"QTH", "X"}},
                                                    false,
                                                    "<CALL:6>PA3XYZ <NAME_INTL:5>Jan\xC3\xA9 <QTH:1>X <EOR>\n"},
                                           FillCase{"an_empty_twin_is_filled_and_the_other_added",
                                                    "<CALL:6>PA3XYZ<NAME:0><EOR>",
                                                    {{"NAME", "Jan"}, {"NAME_INTL", "J\xC3\xA1n"}},
                                                    false,
                                                    "<CALL:6>PA3XYZ <NAME:3>Jan <NAME_INTL:4>J\xC3\xA1n <EOR>\n"},
                                           FillCase{"only_the_first_of_two_fields_of_a_name_is_filled",
                                                    "<CALL:6>PA3XYZ<NAME:0><NAME:0><EOR>",
                                                    {{"NAME", "Jan"}},
                                                    false,
                                                    "<CALL:6>PA3XYZ <NAME:3>Jan <NAME:0> <EOR>\n"}),
                         [](const ::testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The values added.

// A search result with the window's fields in Windows-1252, as the engine
// holds them.
struct Shown {
    Text naam{}, adres{}, woonplaats{}, land{}, regio{}, telefoon{}, email{}, homepage{}, klasse{}, begin{}, einde{},
        voornaam{}, ax25{};
};

LookupResult ResultOf(const std::string& callSign, const Shown& s) {
    LookupResult r;
    r.input = callSign;
    r.HuidigeRoepnaam = r.lblRoepnaam2 = callSign;
    r.lblNaam2 = s.naam;
    r.lblAdres2 = s.adres;
    r.lblWoonplaats2 = s.woonplaats;
    r.lblLand2 = s.land;
    r.lblRegio2 = s.regio;
    r.lblTelefoon2 = s.telefoon;
    r.lblEmail2 = s.email;
    r.lblHomepage2 = s.homepage;
    r.lblMachtiging2 = s.klasse;
    r.lblBeginMachtiging2 = s.begin;
    r.lblEindeMachtiging2 = s.einde;
    r.lblVoornaam2 = s.voornaam;
    r.lblAX252 = s.ax25;
    r.lblVoortgang = "Zoeken gereed";
    return r;
}

const Shown kFull{"J.W. de Vries", "Kerkstraat 12", "1234AB AMSTERDAM",        "Netherlands", "14",
                  "020-1234567",   "jw@example.nl", "www.pa3xyz.example.nl",   "A",           "12-03-98",
                  "31-12-08",      "JanWillem",     "PA3XYZ@PI8AMS.#NH.NLD.EU"};

const Pairs kFullFields = {
    {"NAME", "J.W. de Vries"},
    {"ADDRESS", "J.W. de Vries, Kerkstraat 12, 1234AB AMSTERDAM, Netherlands"},
    {"QTH", "AMSTERDAM"},
    {"EMAIL", "jw@example.nl"},
    {"WEB", "http://www.pa3xyz.example.nl"},
    {"APP_KORVEX_LICENCE", "A"},
    {"APP_KORVEX_LICENCE_BEGIN", "12-03-98"},
    {"APP_KORVEX_LICENCE_END", "31-12-08"},
    {"APP_KORVEX_FIRST_NAME", "JanWillem"},
    {"APP_KORVEX_AX25", "PA3XYZ@PI8AMS.#NH.NLD.EU"},
    {"APP_KORVEX_QSL_REGION", "14"},
    {"APP_KORVEX_PHONE", "020-1234567"},
};

// The found fields, each with its value.
Pairs Written(const std::vector<adif::Field>& found) {
    Pairs written;
    for (const auto& field : found) {
        EXPECT_FALSE(field.value.empty()) << field.name;
        // A record has room for it beside the most fields it is read with.
        EXPECT_NE(std::find(std::begin(adif::kWrittenNames), std::end(adif::kWrittenNames), field.name),
                  std::end(adif::kWrittenNames))
            << field.name;
        written.emplace_back(field.name, field.value);
    }
    return written;
}

const FoundStyle kUtf8Multiline{Format::Adif, Charset::Utf8, AddressLines::Multiple};

struct FoundCase {
    const char* name;
    Shown shown;
    Pairs written;  // the fields with a value, in order
    FoundStyle style = {};
};

void PrintTo(const FoundCase& c, std::ostream* os) { *os << c.name; }

class Found : public ::testing::TestWithParam<FoundCase> {};

TEST_P(Found, FieldsHoldTheFoundValuesOnly) {
    EXPECT_EQ(Written(FoundFields(ResultOf("PA3XYZ", GetParam().shown), GetParam().style)), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Found,
    ::testing::Values(FoundCase{"full_record", kFull, kFullFields}, FoundCase{"nothing_found", Shown{}, {}},
                      // Windows-1252 in the window; in the file ASCII (strict
                      // ADIF, the address on one line), or UTF-8 when asked.
                      FoundCase{"texts_in_ascii",
                                Shown{.naam = "Jos\xE9 M\xFCller",
                                      .adres = "'t H\xF6"
                                               "fje 12",
                                      .woonplaats = "2500AB 'S-GRAVENHAGE",
                                      .voornaam = "Jos\xE9"},
                                {{"NAME", "Jose Muller"},
                                 {"ADDRESS", "Jose Muller, 't Hofje 12, 2500AB 'S-GRAVENHAGE"},
                                 {"QTH", "'S-GRAVENHAGE"},
                                 {"APP_KORVEX_FIRST_NAME", "Jose"}}},
                      FoundCase{"texts_in_utf8",
                                Shown{.naam = "Jos\xE9 M\xFCller",
                                      .adres = "'t H\xF6"
                                               "fje 12",
                                      .woonplaats = "2500AB 'S-GRAVENHAGE"},
                                {{"NAME", "Jos\xC3\xA9 M\xC3\xBCller"},
                                 {"ADDRESS",
                                  "Jos\xC3\xA9 M\xC3\xBCller\r\n't H\xC3\xB6"
                                  "fje 12\r\n2500AB 'S-GRAVENHAGE"},
                                 {"QTH", "'S-GRAVENHAGE"}},
                                kUtf8Multiline},
                      // ADX: the ASCII fields, the whole text in their _INTL twins.
                      FoundCase{"adx_with_intl_twins",
                                Shown{.naam = "Jos\xE9 M\xFCller", .woonplaats = "2500AB 'S-GRAVENHAGE", .klasse = "F"},
                                {{"NAME", "Jose Muller"},
                                 {"NAME_INTL", "Jos\xC3\xA9 M\xC3\xBCller"},
                                 {"ADDRESS", "Jose Muller, 2500AB 'S-GRAVENHAGE"},
                                 {"ADDRESS_INTL", "Jos\xC3\xA9 M\xC3\xBCller, 2500AB 'S-GRAVENHAGE"},
                                 {"QTH", "'S-GRAVENHAGE"},
                                 {"QTH_INTL", "'S-GRAVENHAGE"},
                                 {"APP_KORVEX_LICENCE", "F"}},
                                {Format::Adx}},
                      FoundCase{"silent_key_notice_is_no_name_or_address",
                                Shown{.naam = "Zoekactie verder gestaakt, betreft Silent Key",
                                      .adres = "Als deze gegevens niet juist zijn,",
                                      .woonplaats = "neem dan kontakt op met KADOLT",
                                      .email = "h.sil@example.nl",
                                      .klasse = "B"},
                                {{"EMAIL", "h.sil@example.nl"}, {"APP_KORVEX_LICENCE", "B"}}},
                      FoundCase{"phone_status_texts_are_no_number",
                                Shown{.regio = "00", .telefoon = "Niet opgezocht"},
                                {{"APP_KORVEX_QSL_REGION", "00"}}},
                      FoundCase{"phone_nothing_found", Shown{.telefoon = "Niets gevonden"}, {}},
                      FoundCase{"panel_captions_in_value_fields_are_no_values",
                                Shown{.naam = "Geen vermelding gevonden",
                                      .email = "Geen reactie van server",
                                      .klasse = "Fout in verbinding",
                                      .begin = "Roepnaam komt niet voor bij EZ/AT.",
                                      .voornaam = "Geen gegevens gevonden"},
                                {}},
                      // A country alone is no address.
                      FoundCase{"no_address_without_street_or_city",
                                Shown{.naam = "K. Bakker", .land = "Netherlands"},
                                {{"NAME", "K. Bakker"}}},
                      FoundCase{"address_without_name",
                                Shown{.woonplaats = "3511 AB UTRECHT"},
                                {{"ADDRESS", "3511 AB UTRECHT"}, {"QTH", "UTRECHT"}}},
                      FoundCase{"city_without_postcode_is_the_qth",
                                Shown{.woonplaats = "DEN BURG"},
                                {{"ADDRESS", "DEN BURG"}, {"QTH", "DEN BURG"}}},
                      FoundCase{"homepage_with_its_scheme_keeps_it",
                                Shown{.homepage = "HTTPS://www.example.nl/"},
                                {{"WEB", "HTTPS://www.example.nl/"}}},
                      // Control characters from a page never reach a single-line field
                      // (C1 ones neither: Windows-1252 has five bytes for them), nor do
                      // blanks around a value.
                      FoundCase{"control_characters_and_blanks",
                                Shown{.naam = " P. Jansen \t", .voornaam = "Pi\r\net\x9D\x81"},
                                {{"NAME", "P. Jansen"}, {"APP_KORVEX_FIRST_NAME", "Pi  et"}}},
                      FoundCase{"c1_controls_in_utf8",
                                Shown{.naam = "A\x8D\x8F\x90Z\x80"},
                                {{"NAME", "A   Z\xE2\x82\xAC"}},
                                kUtf8Multiline}),
    [](const ::testing::TestParamInfo<FoundCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A logbook run.

// Answers from a table, and notes what it was asked.
class TableSearch {
public:
    explicit TableSearch(std::map<std::string, Shown> table) : table_(std::move(table)) {}
    LookupResult operator()(const std::string& callSign) {
        asked.push_back(callSign);
        const auto found = table_.find(callSign);
        return ResultOf(callSign, found == table_.end() ? Shown{} : found->second);
    }
    Strings asked;

private:
    std::map<std::string, Shown> table_;
};

const Shown kQsl{.naam = "K. Bakker", .woonplaats = "3511AB UTRECHT", .telefoon = "Niet opgezocht"};
const Pairs kQslFields = {{"NAME", "K. Bakker"}, {"ADDRESS", "K. Bakker, 3511AB UTRECHT"}, {"QTH", "UTRECHT"}};

struct Ran {
    int status = -1;
    std::string out, err;
    Strings asked;
};

Ran RunLogbook(const std::string& input, Format format = Format::Adif, bool overwrite = false,
               Progress* progress = nullptr) {
    TableSearch search({{"PA3XYZ", kFull}, {"PA0QSL", kQsl}});
    std::istringstream in(input);
    std::ostringstream out, err;
    Progress quiet(0, err, false);
    const LogbookRun run{format, overwrite, false, "logboek.adi", "20240102 030405"};
    Ran result;
    result.status = ProcessLogbook(
        in, run, [&](const std::string& c) { return search(c); }, progress ? *progress : quiet, out, err);
    result.out = out.str();
    result.err = err.str();
    result.asked = search.asked;
    return result;
}

Pairs Plain(const std::vector<F>& fields) {
    Pairs pairs;
    for (const auto& f : fields) pairs.emplace_back(f.name, f.value);
    return pairs;
}

Pairs Join(Pairs a, const Pairs& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct LogbookCase {
    const char* name;
    std::string input;
    bool overwrite;
    std::vector<Pairs> written;  // each contact written, its fields in order
    Strings asked;               // the call signs searched, in order
    Strings messages;            // the lines on standard error
};

void PrintTo(const LogbookCase& c, std::ostream* os) { *os << c.name; }

class Contacts : public ::testing::TestWithParam<LogbookCase> {};

TEST_P(Contacts, WritesEveryContactFilledAndSearchesEachStationOnce) {
    const LogbookCase& c = GetParam();
    const Ran run = RunLogbook(c.input, Format::Adif, c.overwrite);
    EXPECT_EQ(run.asked, c.asked);
    std::vector<Pairs> written;
    for (const auto& record : ReadAll(run.out)) {
        EXPECT_EQ(record.error, "") << "record " << record.number << " of\n" << run.out;
        written.push_back(Plain(Fields(record.fields)));
    }
    EXPECT_EQ(written, c.written) << run.out;
    Strings messages;
    std::istringstream err(run.err);
    for (std::string line; std::getline(err, line);) messages.push_back(line);
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(run.status, c.messages.empty() ? 0 : 1);
}

const std::string kMessage = "korvex-lookup: logboek.adi, record ";

INSTANTIATE_TEST_SUITE_P(
    Cases, Contacts,
    ::testing::Values(
        LogbookCase{"with_header",
                    "Logboek\n<ADIF_VER:5>3.1.1<EOH>\n<CALL:6>PA3XYZ<QSO_DATE:8>20240101<EOR>\n",
                    false,
                    {Join({{"CALL", "PA3XYZ"}, {"QSO_DATE", "20240101"}}, kFullFields)},
                    {"PA3XYZ"},
                    {}},
        LogbookCase{
            "without_header", "<CALL:6>PA0QSL<EOR>", false, {Join({{"CALL", "PA0QSL"}}, kQslFields)}, {"PA0QSL"}, {}},
        // A lower-case name is the same field: it is not added again.
        LogbookCase{
            "lower_case_field_names",
            "<call:6>pa0qsl<qth:7>Utrecht<eor>",
            false,
            {{{"call", "pa0qsl"}, {"qth", "Utrecht"}, {"NAME", "K. Bakker"}, {"ADDRESS", "K. Bakker, 3511AB UTRECHT"}}},
            {"PA0QSL"},
            {}},
        LogbookCase{"type_indicators",
                    "<CALL:6:S>PA0QSL<QSO_DATE:8:D>20240101<EOR>",
                    false,
                    {Join({{"CALL", "PA0QSL"}, {"QSO_DATE", "20240101"}}, kQslFields)},
                    {"PA0QSL"},
                    {}},
        LogbookCase{"values_holding_angle_brackets",
                    "<CALL:6>PA0QSL<COMMENT:13>73 <EOR> <b>!<EOR>",
                    false,
                    {Join({{"CALL", "PA0QSL"}, {"COMMENT", "73 <EOR> <b>!"}}, kQslFields)},
                    {"PA0QSL"},
                    {}},
        // Two contacts with one station, in other cases and with a suffix:
        // one search fills both.
        LogbookCase{"two_contacts_with_one_station",
                    "<CALL:6>PA0QSL<BAND:3>20m<EOR><CALL:8>pa0qsl/p<BAND:3>40m<EOR>",
                    false,
                    {Join({{"CALL", "PA0QSL"}, {"BAND", "20m"}}, kQslFields),
                     Join({{"CALL", "pa0qsl/p"}, {"BAND", "40m"}}, kQslFields)},
                    {"PA0QSL"},
                    {}},
        LogbookCase{"a_name_held_is_kept",
                    "<CALL:6>PA0QSL<NAME:4>Kees<EOR>",
                    false,
                    {{{"CALL", "PA0QSL"}, {"NAME", "Kees"}, kQslFields[1], kQslFields[2]}},
                    {"PA0QSL"},
                    {}},
        LogbookCase{"a_name_held_is_replaced_with_overwrite",
                    "<CALL:6>PA0QSL<NAME:4>Kees<EOR>",
                    true,
                    {{{"CALL", "PA0QSL"}, {"NAME", "K. Bakker"}, kQslFields[1], kQslFields[2]}},
                    {"PA0QSL"},
                    {}},
        LogbookCase{"portable_call_sign_searched_by_its_base",
                    "<CALL:8>PA3XYZ/P<EOR><CALL:9>PD/PA0QSL<EOR>",
                    false,
                    {Join({{"CALL", "PA3XYZ/P"}}, kFullFields), Join({{"CALL", "PD/PA0QSL"}}, kQslFields)},
                    {"PA3XYZ", "PA0QSL"},
                    {}},
        // Written as it stands, but not searched.
        LogbookCase{
            "a_contact_without_call",
            "<CALL:6>PA0QSL<EOR><QSO_DATE:8>20240101<EOR><CALL:1>/<EOR><CALL:6>PA3XYZ<EOR>",
            false,
            {Join({{"CALL", "PA0QSL"}}, kQslFields),
             {{"QSO_DATE", "20240101"}},
             {{"CALL", "/"}},
             Join({{"CALL", "PA3XYZ"}}, kFullFields)},
            {"PA0QSL", "PA3XYZ"},
            {kMessage + "2: geen veld CALL; niet opgezocht", kMessage + "3: geen roepnaam in CALL; niet opgezocht"}},
        // A contact that cannot be read is left out; the others are done.
        LogbookCase{
            "truncated_last_field",
            "<CALL:6>PA0QSL<EOR><CALL:6>PA3XYZ<NAME:20>J.W.",
            false,
            {Join({{"CALL", "PA0QSL"}}, kQslFields)},
            {"PA0QSL"},
            {kMessage + "2: de waarde van \"NAME\" loopt voorbij het einde van de invoer (20 bytes aangekondigd, 4 "
                        "aanwezig); overgeslagen"}},
        LogbookCase{"unreadable_contact_among_others",
                    "<CALL:6>PA0QSL<EOR><CALL:6>PA3XYZ<NAME:\x1b[2J>x<EOR><CALL:6>PA3XYZ<EOR>",
                    false,
                    {Join({{"CALL", "PA0QSL"}}, kQslFields), Join({{"CALL", "PA3XYZ"}}, kFullFields)},
                    {"PA0QSL", "PA3XYZ"},
                    {kMessage + "2: \"<NAME:?[2J>\" is geen veldaanduiding; overgeslagen"}},
        // Call signs that the window does not search (a foreign station, one
        // longer than the search box takes) ask nothing; their contacts come
        // back as they were.
        LogbookCase{"stations_the_window_does_not_search",
                    "<CALL:6>DL1ABC<EOR><CALL:7>PA3XYZA<EOR><CALL:6>pa0qsl<EOR><CALL:8>ON4XYZ/P<EOR>",
                    false,
                    {{{"CALL", "DL1ABC"}},
                     {{"CALL", "PA3XYZA"}},
                     Join({{"CALL", "pa0qsl"}}, kQslFields),
                     {{"CALL", "ON4XYZ/P"}}},
                    {"PA0QSL"},
                    {}},
        LogbookCase{"garbage",
                    "Dit is geen logboek.\n",
                    false,
                    {},
                    {},
                    {kMessage + "1: geen ADIF: geen <EOH> en geen <EOR> gevonden; overgeslagen"}},
        LogbookCase{"empty_logbook", "", false, {}, {}, {}}),
    [](const ::testing::TestParamInfo<LogbookCase>& info) { return std::string(info.param.name); });

TEST(LogbookHeader, NamesKorvexAndKeepsTheInputsOtherHeaderFields) {
    const Ran run = RunLogbook(
        "Van een ander programma\n<adif_ver:5>3.0.4<PROGRAMID:5>Other<USERDEF1:4:N>EPOC<APP_X_Y:1>z<EOH>"
        "<CALL:6>PA0QSL<EPOC:2>12<EOR>");
    EXPECT_EQ(run.status, 0);
    std::vector<F> header;
    const auto records = ReadAll(run.out, &header);
    EXPECT_EQ(header, (std::vector<F>{{"ADIF_VER", "", "3.1.4"},
                                      {"CREATED_TIMESTAMP", "", "20240102 030405"},
                                      {"PROGRAMID", "", "Korvex"},
                                      {"PROGRAMVERSION", "", version::kText},
                                      {"USERDEF1", "N", "EPOC"},
                                      {"APP_X_Y", "", "z"}}));
    EXPECT_EQ(run.out.rfind("korvex-lookup (Korvex ", 0), 0u) << "free text first, not a field";
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(Plain(Fields(records[0].fields)), Join({{"CALL", "PA0QSL"}, {"EPOC", "12"}}, kQslFields));
}

TEST(LogbookHeader, IsWrittenAlsoForALogbookWithoutContacts) {
    std::vector<F> header;
    EXPECT_TRUE(ReadAll(RunLogbook("").out, &header).empty());
    ASSERT_FALSE(header.empty());
    EXPECT_EQ(header[2], (F{"PROGRAMID", "", "Korvex"}));
}

// The other forms print one record per station, in the order of their
// first contacts, and the progress line counts stations, not contacts.
TEST(LogbookInOtherForms, OneRecordPerStationAndTheProgressCountsStations) {
    std::ostringstream terminal;
    Progress progress(2, terminal, true);
    const Ran run = RunLogbook("<CALL:6>PA3XYZ<EOR><CALL:6>PA0QSL<EOR><CALL:8>PA3XYZ/P<EOR><CALL:6>pa0qsl<EOR>",
                               Format::Json, false, &progress);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.asked, (Strings{"PA3XYZ", "PA0QSL"}));
    EXPECT_EQ(run.out,
              Printed(ResultOf("PA3XYZ", kFull), Format::Json) + Printed(ResultOf("PA0QSL", kQsl), Format::Json));
    EXPECT_NE(terminal.str().find("[1/2] PA3XYZ"), std::string::npos) << terminal.str();
    EXPECT_NE(terminal.str().find("[2/2] PA0QSL"), std::string::npos) << terminal.str();
    EXPECT_EQ(terminal.str().find("/4]"), std::string::npos) << terminal.str();

    const Ran csv = RunLogbook("<CALL:6>PA3XYZ<EOR><CALL:6>PA3XYZ<EOR>", Format::Csv);
    EXPECT_EQ(csv.out, CsvHeader() + ToCsvRow(ResultOf("PA3XYZ", kFull)));
}

// ---------------------------------------------------------------------------
// The command line.

struct PauseCase {
    std::string value;
    long milliseconds;  // -1: a usage error
};

void PrintTo(const PauseCase& c, std::ostream* os) { *os << '"' << c.value << '"'; }

class Pause : public ::testing::TestWithParam<PauseCase> {};

TEST_P(Pause, IsSecondsFromZeroToAnHour) {
    const PauseCase& c = GetParam();
    if (c.milliseconds < 0) {
        EXPECT_THROW(ParseOptions({"--pause", c.value}), UsageError);
    } else {
        EXPECT_EQ(ParseOptions({"--pause", c.value}).pause.count(), c.milliseconds);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Pause,
                         ::testing::Values(PauseCase{"0", 0}, PauseCase{"2", 2000}, PauseCase{"0.5", 500},
                                           PauseCase{"1,25", 1250}, PauseCase{"0.001", 1}, PauseCase{"3600", 3600000},
                                           PauseCase{"3600.001", -1}, PauseCase{"3601", -1}, PauseCase{"-1", -1},
                                           PauseCase{"1.", -1}, PauseCase{".5", -1}, PauseCase{"0.0001", -1},
                                           PauseCase{"1s", -1}, PauseCase{"", -1}, PauseCase{"99999", -1}));

TEST(Options, PauseIsOneSecondByDefault) { EXPECT_EQ(ParseOptions({"PA3XYZ", "PA0QSL"}).pause.count(), 1000); }

TEST(Options, LogbookOptions) {
    const Options o = ParseOptions({"--adif", "-", "--format", "adif", "--overwrite"});
    EXPECT_EQ(o.adifFile, "-");
    EXPECT_EQ(o.format, Format::Adif);
    EXPECT_TRUE(o.overwrite);
    EXPECT_TRUE(o.callSigns.empty());
}

class RefusedCombination : public ::testing::TestWithParam<Strings> {};

TEST_P(RefusedCombination, IsAUsageError) { EXPECT_THROW(ParseOptions(GetParam()), UsageError); }

INSTANTIATE_TEST_SUITE_P(Cases, RefusedCombination,
                         ::testing::Values(Strings{"--adif", "log.adi", "PA3XYZ"},
                                           Strings{"--format", "adif", "PA3XYZ"}, Strings{"--format", "adif"},
                                           Strings{"--overwrite", "--adif", "log.adi"},
                                           Strings{"--adif", "log.adi", "--format", "adif", "--paste"},
                                           Strings{"--adif"}, Strings{"--pause"}));

TEST(Options, ValuesAfterAnEqualsSign) {
    const Options o = ParseOptions({"--sites=a.ini", "--format=adx", "--adif=log.adi", "--pause=0,5",
                                    "--address=multiline", "--output=uit.adx", "--overwrite"});
    EXPECT_EQ(o.sitesFile, "a.ini");
    EXPECT_EQ(o.format, Format::Adx);
    EXPECT_EQ(o.adifFile, "log.adi");
    EXPECT_EQ(o.pause.count(), 500);
    EXPECT_EQ(o.address, AddressLines::Multiple);
    EXPECT_EQ(o.outputFile, "uit.adx");
    const Options s = ParseOptions({"-o", "a.adi", "--adif", "-", "--format", "adif", "--charset", "utf-8"});
    EXPECT_EQ(s.outputFile, "a.adi");
    EXPECT_EQ(s.charset, Charset::Utf8);
    EXPECT_EQ(ParseOptions({"-ob.txt", "PA3XYZ"}).outputFile, "b.txt");
    EXPECT_EQ(ParseOptions({"--format", "adif", "--adif", "x"}).charset, Charset::Ascii) << "strict by default";
}

TEST(Options, DashIsStandardInputAmongTheCallSigns) {
    EXPECT_EQ(ParseOptions({"PA3XYZ", "-", "PA0QSL"}).callSigns, (Strings{"PA3XYZ", "-", "PA0QSL"}));
    EXPECT_EQ(ParseOptions({"--", "--x"}).callSigns, (Strings{"--x"}));
}

TEST(Options, VersionNeedsNothingElse) {
    EXPECT_TRUE(ParseOptions({"--version", "--format", "adif"}).version);
    EXPECT_EQ(VersionText(), std::string("korvex-lookup ") + version::kText + "\n");
}

INSTANTIATE_TEST_SUITE_P(More, RefusedCombination,
                         ::testing::Values(Strings{"--paste=ja", "PA3XYZ"}, Strings{"--format="},
                                           Strings{"--charset", "utf-8", "--adif", "log.adi", "--format", "adx"},
                                           Strings{"--charset", "latin1", "--adif", "log.adi", "--format", "adif"},
                                           Strings{"--address", "multiline", "PA3XYZ"},
                                           Strings{"--address", "twee", "--adif", "log.adi", "--format", "adif"},
                                           Strings{"--format", "adx"}, Strings{"-o"}, Strings{"-x"},
                                           Strings{"--adif", "log.adi", "--format", "adx", "--paste"}));

}  // namespace
}  // namespace korvex::lookup
