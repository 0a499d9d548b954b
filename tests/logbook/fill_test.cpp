// Filling contacts: the rules by which a contact takes the found values,
// and the values a search found as the fields they fill.
#include "logbook/fill.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/logbook/logbook_cases.hpp"

namespace korvex::logbook {
namespace {

using testing::kFull;
using testing::kFullFields;
using testing::Pairs;
using testing::ReadAll;
using testing::Shown;
using testing::Texts;

// One row of the Filling suite. A row is traced from text to text: with `<NAME:3>Bob` held, NAME
// found as J\xC3\xA1n and overwrite true, the expected text has `<NAME:4>` in the same place,
// since lengths count bytes and the accented letter takes two.
struct FillCase {
    const char* name;
    // Must hold exactly one record, or the test stops at its size check. The fields stand here
    // without blanks between them, while the written text has one after each field, so the two
    // strings differ even where nothing is filled.
    std::string record;  // one record, as read
    // Order matters: fields the record lacks are expected behind its own, in the order given here.
    // An empty value may be listed and must then add nothing.
    Pairs found;
    // Decides only about fields that already hold a value. An empty or blank field is filled with
    // false too, and with true an equal value leaves the field alone, so `<NAME:03>Jan` does not
    // become `<NAME:3>Jan`.
    bool overwrite;
    std::string written;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failure would show the case as raw bytes instead of by its name.
void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

// Holds no state, so a case cannot lean on what an earlier one left behind. Its name ties the
// TEST_P body to the rows instantiated below it.
class Filling : public ::testing::TestWithParam<FillCase> {};

// Found values as the logbook run makes them.
std::vector<adif::Field> Made(const Pairs& found) {
    std::vector<adif::Field> fields;
    for (const auto& [name, value] : found) fields.push_back(adif::MakeField(name, value));
    return fields;
}

TEST_P(Filling, AddsWhatIsMissingAndKeepsWhatIsHeld) {
    const FillCase& c = GetParam();
    // Not const, because Fill changes the record in place.
    auto records = ReadAll(c.record);
    // ASSERT rather than EXPECT: with no record read, records[0] below would reach outside the
    // vector.
    ASSERT_EQ(records.size(), 1u);
    Fill(records[0], Made(c.found), c.overwrite);
    // Comparing the whole text checks the untouched fields as well as the filled ones: order,
    // spelling of names, type indicators and lengths. A fill that was right but moved BAND or
    // rewrote `<name:3:S>` as `<NAME:3>` would fail here.
    EXPECT_EQ(adif::RecordText(records[0]), c.written);
}

// The twin cases fix an order inside Fill: whether a name is held must be judged by the record as
// it stood before filling. With `<NAME:0>` and both NAME and NAME_INTL found, NAME becomes Jan and
// NAME_INTL is still added; judged after NAME was filled, the twin would look held and be dropped.
// The case names become test names, so they must be unique in the suite and use only letters,
// digits and underscores.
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

// The found fields, each with its value.
Pairs Written(const std::vector<adif::Field>& found) {
    Pairs written;
    for (const auto& field : found) {
        // A text that was not found must give no field at all, not an empty one. EXPECT is used
        // because the ASSERT macros return without a value and do not compile in a function that
        // returns Pairs; the loop goes on, so the caller's comparison still shows the full list.
        EXPECT_FALSE(field.value.empty()) << field.name;
        // A record has room for it beside the most fields it is read with.
        EXPECT_NE(std::find(std::begin(adif::kWrittenNames), std::end(adif::kWrittenNames), field.name),
                  std::end(adif::kWrittenNames))
            << field.name;
        // Order and duplicates are kept as they came, so the comparison in the test also catches a
        // field given twice or in the wrong place.
        written.emplace_back(field.name, field.value);
    }
    return written;
}

// An ADI file in UTF-8 carries the accented text in the plain fields, so the cases using this
// style expect no _INTL twins. The parts of an address are expected with \r\n between them instead
// of a comma and a blank.
const FoundStyle kUtf8Multiline{FileFormat::Adi, Charset::Utf8, AddressLines::Multiple};

// A value as a source may send it: a megabyte where a name would stand.
const std::string kLong(1 << 20, 'v');

// One row of the Found suite: the texts of a search, the style asked for, and the complete list of
// fields that must come out.
struct FoundCase {
    const char* name;
    // Set with designated initializers, which must follow the order in which Shown declares its
    // members; a member left out keeps its default. Literals such as "H\xF6" "fje" are split
    // because a hex escape takes in as many hex digits as follow it, and the f would become part
    // of the character.
    Shown shown;
    // The full list, compared as a whole: one field too many fails a case just as a missing one
    // does. An empty list therefore states that the texts give no field.
    Pairs written;  // the fields with a value, in order
    // Rows that leave this out also test the defaults of FoundStyle: ADI, ASCII and the address on
    // one line. The ADX rows name just the format and keep the other two defaults, which is why
    // ADDRESS_INTL has its parts on one line although its text is UTF-8.
    FoundStyle style = {};
};

void PrintTo(const FoundCase& c, std::ostream* os) { *os << c.name; }

class Found : public ::testing::TestWithParam<FoundCase> {};

// QTH is derived from the city text without its postcode, while ADDRESS keeps it: "3511 AB
// UTRECHT" gives QTH "UTRECHT" and ADDRESS "3511 AB UTRECHT". The postcode is recognised with or
// without a blank inside, and a city without one, such as "DEN BURG", is taken whole.
TEST_P(Found, FieldsHoldTheFoundValuesOnly) {
    EXPECT_EQ(Written(FoundFields(Texts(GetParam().shown), GetParam().style)), GetParam().written);
}

// Each control character turns into one blank, so "Pi\r\net" keeps two between its halves, and the
// three between A and Z give three. Those at the end of a value must not remain as blanks, so
// trimming has to follow the replacing. The byte \x80 is no control character in Windows-1252 but
// the euro sign, hence \xE2\x82\xAC. For the cut, a text of exactly 4,000 characters is the
// boundary that stays whole, without the dots.
INSTANTIATE_TEST_SUITE_P(
    Cases, Found,
    ::testing::Values(
        FoundCase{"full_record", kFull, kFullFields}, FoundCase{"nothing_found", Shown{}, {}},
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
                  {FileFormat::Adx}},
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
                  kUtf8Multiline},
        // A value longer than a source's page carries is cut as
        // the maker's texts are: its first 4,000 characters and
        // " ..." (" \xE2\x80\xA6" where the field holds UTF-8).
        FoundCase{"long_values_cut",
                  Shown{.naam = kLong + "!", .klasse = kLong.substr(0, 4000)},
                  {{"NAME", kLong.substr(0, 4000) + " ..."}, {"APP_KORVEX_LICENCE", kLong.substr(0, 4000)}}},
        FoundCase{"long_values_cut_in_utf8",
                  Shown{.naam = kLong},
                  {{"NAME", kLong.substr(0, 4000) + " \xE2\x80\xA6"}},
                  kUtf8Multiline},
        FoundCase{"long_values_cut_in_adx",
                  Shown{.naam = kLong},
                  {{"NAME", kLong.substr(0, 4000) + " ..."}, {"NAME_INTL", kLong.substr(0, 4000) + " \xE2\x80\xA6"}},
                  {FileFormat::Adx}}),
    [](const ::testing::TestParamInfo<FoundCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// One contact held in memory.

// A contact as a digital-mode program sends it once it is logged: a header,
// then the one record, its own fields in lower case.
const std::string kLogged =
    "\n<adif_ver:5>3.1.0\n<programid:6>WSJT-X\n<EOH>\n"
    "<call:6>PA3XYZ <gridsquare:4>JO22 <mode:3>FT8 <name:0> <qso_date:8>20240101 <eor>\n";

// Gives four fields: NAME, ADDRESS, QTH and APP_KORVEX_LICENCE. The lengths in the cases below
// follow from it. In ASCII the name takes 11 bytes and the address 11 + 2 + 20 = 33; in UTF-8 the
// two accented letters take a byte more each, so 13, and 13 + 2 + 20 = 35 with \r\n as the
// separator.
const Shown kJose{.naam =
                      "Jos\xE9 M\xFC"
                      "ller",
                  .woonplaats = "2500AB 'S-GRAVENHAGE",
                  .klasse = "F"};

// One row of the Contact suite. There is no file format among the members: the contact goes in and
// comes out as ADI, so no _INTL twins are expected whatever the charset.
struct ContactCase {
    const char* name;
    // The whole text as received, which may have a header before the record and more records
    // behind it; neither comes back in the result.
    std::string adi;
    Charset charset;
    AddressLines address;
    bool overwrite;
    // No value means that no contact could be read from the text. That differs from an empty
    // string, so a failure cannot pass for a contact without fields.
    std::optional<std::string> filled;
};

void PrintTo(const ContactCase& c, std::ostream* os) { *os << c.name; }

class Contact : public ::testing::TestWithParam<ContactCase> {};

TEST_P(Contact, IsFilledAsTheContactsOfALogbook) {
    const ContactCase& c = GetParam();
    // The same found texts serve all rows, so differences between the expected results come from
    // the contact and the three settings alone.
    const auto filled = FilledAdiRecord(c.adi, Texts(kJose), c.charset, c.address, c.overwrite);
    // The text is taken out only when there is a result, as reading through an empty optional is
    // undefined. Two empty optionals compare equal, which lets the unreadable rows share this
    // check with the filled ones.
    EXPECT_EQ(filled ? std::optional<std::string>(filled->text) : std::nullopt, c.filled);
}

// In the first row `<name:0>` is filled where it stands, before qso_date, and keeps its lower
// case, while the three missing fields go behind the record's own; the end mark is written as
// `<EOR>` although it came as `<eor>`. The last three rows give no result for different reasons: a
// length that is no number, a length of 9 with three bytes left, and a header with no record after
// it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Contact,
    ::testing::Values(
        ContactCase{"logged_by_a_digital_mode_program", kLogged, Charset::Ascii, AddressLines::One, false,
                    "<call:6>PA3XYZ <gridsquare:4>JO22 <mode:3>FT8 <name:11>Jose Muller <qso_date:8>20240101 "
                    "<ADDRESS:33>Jose Muller, 2500AB 'S-GRAVENHAGE <QTH:13>'S-GRAVENHAGE <APP_KORVEX_LICENCE:1>F "
                    "<EOR>\n"},
        ContactCase{"a_held_value_is_kept", "<CALL:6>PA3XYZ<NAME:3>Bob<EOR>", Charset::Ascii, AddressLines::One, false,
                    "<CALL:6>PA3XYZ <NAME:3>Bob <ADDRESS:33>Jose Muller, 2500AB 'S-GRAVENHAGE "
                    "<QTH:13>'S-GRAVENHAGE <APP_KORVEX_LICENCE:1>F <EOR>\n"},
        ContactCase{"utf8_each_part_on_a_line_and_overwritten", "<CALL:6>PA3XYZ<NAME:3>Bob<EOR>", Charset::Utf8,
                    AddressLines::Multiple, true,
                    "<CALL:6>PA3XYZ <NAME:13>Jos\xC3\xA9 M\xC3\xBCller <ADDRESS:35>Jos\xC3\xA9 M\xC3\xBCller\r\n"
                    "2500AB 'S-GRAVENHAGE <QTH:13>'S-GRAVENHAGE <APP_KORVEX_LICENCE:1>F <EOR>\n"},
        // Only the first record is the contact.
        ContactCase{"a_second_record_is_not_part_of_it", "<CALL:6>PA3XYZ<EOR><CALL:6>PA0QSL<EOR>", Charset::Ascii,
                    AddressLines::One, false,
                    "<CALL:6>PA3XYZ <NAME:11>Jose Muller <ADDRESS:33>Jose Muller, 2500AB 'S-GRAVENHAGE "
                    "<QTH:13>'S-GRAVENHAGE <APP_KORVEX_LICENCE:1>F <EOR>\n"},
        ContactCase{"unreadable", "<CALL:6>PA3XYZ<NAME:x>Bob<EOR>", Charset::Ascii, AddressLines::One, false,
                    std::nullopt},
        ContactCase{"cut_off", "<CALL:6>PA3XYZ<NAME:9>Bob", Charset::Ascii, AddressLines::One, false, std::nullopt},
        ContactCase{"a_header_alone", "<adif_ver:5>3.1.0<EOH>", Charset::Ascii, AddressLines::One, false,
                    std::nullopt}),
    [](const ::testing::TestParamInfo<ContactCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvex::logbook
