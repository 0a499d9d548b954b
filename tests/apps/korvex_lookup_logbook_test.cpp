// korvex-lookup's run over a logbook, with a search that answers from a
// table, and its command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "apps/korvex-lookup/logbook_run.hpp"
#include "apps/korvex-lookup/options.hpp"
#include "apps/korvex-lookup/report.hpp"
#include "engine/version.hpp"
#include "logbook/records.hpp"
#include "tests/logbook/logbook_cases.hpp"

namespace korvex::lookup {
namespace {

namespace adif = logbook::adif;
using testing::F;
using testing::Fields;
using testing::kFull;
using testing::kFullFields;
using testing::Pairs;
using testing::ReadAll;
using testing::Shown;
using Strings = std::vector<std::string>;

// A search result: what the window shows after the call sign's search.
LookupResult ResultOf(const std::string& callSign, const Shown& s) {
    // The assignment through the base reference replaces the whole DisplayTexts part of the result
    // at once. It comes first so that it cannot wipe fields set below that lie in that part.
    LookupResult r;
    static_cast<DisplayTexts&>(r) = testing::Texts(s);
    r.input = callSign;
    // Both fields get the call sign asked for: this search never plays a change to another call
    // sign, which would make them differ.
    r.HuidigeRoepnaam = r.lblRoepnaam2 = callSign;
    r.lblVoortgang = "Zoeken gereed";
    return r;
}

// ---------------------------------------------------------------------------
// A logbook run.

// Answers from a table, and notes what it was asked.
class TableSearch {
public:
    explicit TableSearch(std::map<std::string, Shown> table) : table_(std::move(table)) {}
    // Notes the call sign before looking it up, so a station missing from the table is noted too.
    // Such a station gets a result made from an empty Shown, not an error.
    LookupResult operator()(const std::string& callSign) {
        asked.push_back(callSign);
        const auto found = table_.find(callSign);
        return ResultOf(callSign, found == table_.end() ? Shown{} : found->second);
    }
    // In the order of asking and with repeats kept: a station searched twice shows up twice, which
    // is how the tests notice a needless search.
    Strings asked;

private:
    // Keys match byte for byte. A contact with pa0qsl or PD/PA0QSL is filled only when the run
    // asks for PA0QSL, so the table also checks how the run reduces a call sign.
    std::map<std::string, Shown> table_;
};

// A station of which only some texts were found, next to kFull.
const Shown kQsl{.naam = "K. Bakker", .woonplaats = "3511AB UTRECHT", .telefoon = "Niet opgezocht"};
// What the run is to make of kQsl: the name goes into both NAME and ADDRESS, the place loses its
// postcode for QTH (3511AB UTRECHT gives UTRECHT), and "Niet opgezocht" as the telephone gives no
// field at all.
const Pairs kQslFields = {{"NAME", "K. Bakker"}, {"ADDRESS", "K. Bakker, 3511AB UTRECHT"}, {"QTH", "UTRECHT"}};

// What one run left behind. The status is -1 until ProcessLogbook has returned one, so it cannot
// be taken for the 0 or 1 the tests expect.
struct Ran {
    int status = -1;
    std::string out, err;
    Strings asked;
};

// Runs ProcessLogbook wholly in memory, with a table that knows two stations. Every other call
// sign that gets as far as the search is answered with empty texts.
Ran RunLogbook(const std::string& input, Format format = Format::Adif, bool overwrite = false,
               Progress* progress = nullptr) {
    TableSearch search({{"PA3XYZ", kFull}, {"PA0QSL", kQsl}});
    std::istringstream in(input);
    std::ostringstream out, err;
    // Shares err with the messages, but is made with false where the progress test below passes
    // true. The cases compare err line by line, so a progress line in it would fail them.
    Progress quiet(0, err, false);
    // The name and the time are fixed because both come back in the output: the name in each
    // message, the time as CREATED_TIMESTAMP in the header.
    const LogbookRun run{format, overwrite, false, "logboek.adi", "20240102 030405"};
    Ran result;
    // The lambda refers to the local search, so the calls are noted in this very object. Handing
    // over search itself could note them in a copy and leave asked empty.
    result.status = ProcessLogbook(
        in, run, [&](const std::string& c) { return search(c); }, progress ? *progress : quiet, out, err);
    result.out = out.str();
    result.err = err.str();
    result.asked = search.asked;
    return result;
}

// Keeps name and value in their order and drops the type, so a case does not tell whether a type
// such as the D of QSO_DATE:8:D was kept. The header test compares whole F values where the type
// matters.
Pairs Plain(const std::vector<F>& fields) {
    Pairs pairs;
    for (const auto& f : fields) pairs.emplace_back(f.name, f.value);
    return pairs;
}

// Takes a by value and appends to that copy. The order counts: a contact's own fields come first
// and the added ones follow, as the run is to write them.
Pairs Join(Pairs a, const Pairs& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One logbook and all that its run is to leave: the contacts, the searches and the messages are
// each compared whole, so anything extra fails the case as well.
struct LogbookCase {
    const char* name;
    std::string input;
    bool overwrite;
    std::vector<Pairs> written;  // each contact written, its fields in order
    Strings asked;               // the call signs searched, in order
    Strings messages;            // the lines on standard error
};

// GoogleTest finds this by its name when it prints a parameter; without it, a failing case would
// be shown as the raw bytes of the struct.
void PrintTo(const LogbookCase& c, std::ostream* os) { *os << c.name; }

class Contacts : public ::testing::TestWithParam<LogbookCase> {};

TEST_P(Contacts, WritesEveryContactFilledAndSearchesEachStationOnce) {
    const LogbookCase& c = GetParam();
    const Ran run = RunLogbook(c.input, Format::Adif, c.overwrite);
    EXPECT_EQ(run.asked, c.asked);
    std::vector<Pairs> written;
    // The output is read back as a logbook and compared by its fields, not by its bytes. The empty
    // error asserts that what was written can itself be read.
    for (const auto& record : ReadAll(run.out)) {
        EXPECT_EQ(record.error, "") << "record " << record.number << " of\n" << run.out;
        written.push_back(Plain(Fields(record.fields)));
    }
    EXPECT_EQ(written, c.written) << run.out;
    Strings messages;
    std::istringstream err(run.err);
    for (std::string line; std::getline(err, line);) messages.push_back(line);
    EXPECT_EQ(messages, c.messages);
    // 1 when a contact was skipped, which its record's message tells.
    const bool skipped = std::any_of(messages.begin(), messages.end(),
                                     [](const std::string& m) { return m.find(", record ") != std::string::npos; });
    // The status follows from the expected text. "logboek.adi, record 2: geen veld CALL" gives 1,
    // even though that contact is written as it stands; "logboek.adi: geen contacten gelezen" has
    // no ", record " in it and gives 0.
    EXPECT_EQ(run.status, skipped ? 1 : 0);
}

// Ends just before the record number. Records are counted from 1, and one that cannot be read
// counts too.
const std::string kMessage = "korvex-lookup: logboek.adi, record ";
const std::string kNoContacts = "korvex-lookup: logboek.adi: geen contacten gelezen";

// The number in a tag is a length in bytes and must fit its value: "73 <EOR> <b>!" is 13 bytes, so
// the <EOR> inside it ends nothing, and P, C3 84 and 3XYZ make 7. That literal is split after \x84
// because the hex escape would otherwise take the 3 along. With overwrite a replaced NAME keeps
// its place; fields not yet held go to the end. Case names become test names, so they must be
// unique and hold only letters, digits and underscores.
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
        // Call signs that the search does not take (a foreign station, one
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
        // A call sign the search does not take (a character but a letter or
        // a digit: typed, the line end would be Enter and search PA3)
        // asks nothing either.
        LogbookCase{"call_signs_with_other_characters",
                    "<CALL:6>PA3\rYZ<EOR><CALL:6>PA3X-Z<EOR><CALL:7>P\xC3\x84"
                    "3XYZ<EOR><CALL:6>PA0QSL<EOR>",
                    false,
                    {{{"CALL", "PA3\rYZ"}},
                     {{"CALL", "PA3X-Z"}},
                     {{"CALL",
                       "P\xC3\x84"
                       "3XYZ"}},
                     Join({{"CALL", "PA0QSL"}}, kQslFields)},
                    {"PA0QSL"},
                    {}},
        LogbookCase{"garbage",
                    "Dit is geen logboek.\n",
                    false,
                    {},
                    {},
                    {kMessage + "1: geen ADIF: geen <EOH> en geen <EOR> gevonden; overgeslagen"}},
        // Nothing to do is said, so that it is not taken for a run that did it.
        LogbookCase{"empty_logbook", "", false, {}, {}, {kNoContacts}},
        LogbookCase{"blank_lines_only", "\r\n \n", false, {}, {}, {kNoContacts}},
        LogbookCase{"header_alone", "Logboek\n<ADIF_VER:5>3.1.1<EOH>\n", false, {}, {}, {kNoContacts}},
        LogbookCase{"empty_records_only", "<EOH><EOR>\n<EOR>\n", false, {}, {}, {kNoContacts}}),
    [](const ::testing::TestParamInfo<LogbookCase>& info) { return std::string(info.param.name); });

// The input's own version and program name give way to Korvex's, also when written in lower case
// (adif_ver). USERDEF1, with its type N, and APP_X_Y follow after Korvex's fields, in their old
// order.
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
    // In ADIF a file whose first character is '<' has no header, so the output must open with
    // text. A result of 0 from rfind with position 0 means "begins with".
    EXPECT_EQ(run.out.rfind("korvex-lookup (Korvex ", 0), 0u) << "free text first, not a field";
    ASSERT_EQ(records.size(), 1u);
    // EPOC is the field that USERDEF1 defines; it stays with the contact, ahead of the fields the
    // search adds.
    EXPECT_EQ(Plain(Fields(records[0].fields)), Join({{"CALL", "PA0QSL"}, {"EPOC", "12"}}, kQslFields));
}

TEST(LogbookHeader, IsWrittenAlsoForALogbookWithoutContacts) {
    for (const Format format : {Format::Adif, Format::Adx}) {
        const Ran run = RunLogbook("", format);
        std::istringstream written(run.out);
        // The reader is not told which of the two forms it gets; it has to recognise it from the
        // text.
        const auto reader = logbook::OpenRecords(*written.rdbuf());
        adif::Record record;
        EXPECT_FALSE(reader->next(record));
        const std::vector<F> header = Fields(reader->header());
        // ASSERT and not EXPECT: with fewer than three fields the test must stop before header[2]
        // is read. Index 2 is PROGRAMID in both forms, after the version and the time.
        ASSERT_GE(header.size(), 3u);
        EXPECT_EQ(header[2], (F{"PROGRAMID", "", "Korvex"}));
        EXPECT_EQ(run.err, kNoContacts + "\n");
    }
}

// What a source decides, how long a value is, decides not how much the
// run keeps: beyond 16 MiB of found values those of the stations met
// longest ago are let go (said once), and such a station met again is
// searched again; every contact is filled.
TEST(LogbookStations, KeepTheirFoundValuesWithinABound) {
    // Gives different six-character call signs for i below 6760, which fits the fixed CALL:6
    // below. Station 0 is PA0AAA; for 399 the digit is 9, 399 / 260 gives B and 39 % 26 = 13 gives
    // N, so PA9BNA.
    const auto station = [](int i) {
        const std::string letters = {static_cast<char>('A' + i / 260 % 26), static_cast<char>('A' + i / 10 % 26), 'A'};
        return "PA" + std::to_string(i % 10) + letters;
    };
    std::string logbook;
    for (int i = 0; i < 400; ++i) logbook += "<CALL:6>" + station(i) + "<EOR>\n";
    // The first and the last station come back. Station 399 was met just before, so its values are
    // still held and it must not be searched again; that shows the run lets go of the oldest
    // values and not of all.
    logbook += "<CALL:6>" + station(0) + "<EOR>\n<CALL:6>" + station(399) + "<EOR>\n";
    Strings asked;
    const auto longValues = [&](const std::string& callSign) {
        asked.push_back(callSign);
        // Thirteen values of 3000 bytes are 39,000 bytes a station and 15.6 million for 400
        // stations, a little under 16 MiB (16,777,216 bytes). Passing the bound thus also rests on
        // what the run keeps beyond these texts; with fewer stations or shorter values it may no
        // longer be passed.
        const Text value(3000, 'w');
        return ResultOf(
            callSign, Shown{value, value, value, value, value, value, value, value, value, value, value, value, value});
    };
    std::istringstream in(logbook);
    std::ostringstream out, err;
    Progress quiet(0, err, false);
    const LogbookRun run{Format::Adif, false, false, "logboek.adi", "20240102 030405"};
    const int status = ProcessLogbook(in, run, longValues, quiet, out, err);
    EXPECT_EQ(status, 0);
    Strings expected;
    for (int i = 0; i < 400; ++i) expected.push_back(station(i));
    expected.push_back(station(0));  // let go of, as the one met longest ago
    EXPECT_EQ(asked, expected);
    // Compares everything on standard error, so the message may come only once, however many
    // stations are let go.
    EXPECT_EQ(err.str(),
              "korvex-lookup: logboek.adi: de gevonden waarden nemen meer dan 16 MiB; een station dat het langst niet "
              "voorkwam, wordt zo nodig opnieuw opgezocht\n");
    const auto records = ReadAll(out.str());
    // 400 stations and the two that return; letting go of values may not cost a contact.
    ASSERT_EQ(records.size(), 402u);
    for (const auto& record : records) {
        const adif::Field* name = record.find("NAME");
        // Stops the test before a missing NAME is dereferenced in the next line.
        ASSERT_NE(name, nullptr) << record.number;
        EXPECT_EQ(name->value, std::string(3000, 'w'));
    }
}

// The other forms print one record per station, in the order of their
// first contacts, and the progress line counts stations, not contacts.
TEST(LogbookInOtherForms, OneRecordPerStationAndTheProgressCountsStations) {
    std::ostringstream terminal;
    // Writes to a stream of its own, apart from the run's messages. The total is 2 for the four
    // contacts below, which belong to two stations.
    Progress progress(2, terminal, true);
    const Ran run = RunLogbook("<CALL:6>PA3XYZ<EOR><CALL:6>PA0QSL<EOR><CALL:8>PA3XYZ/P<EOR><CALL:6>pa0qsl<EOR>",
                               Format::Json, false, &progress);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.asked, (Strings{"PA3XYZ", "PA0QSL"}));
    // PA3XYZ/P and pa0qsl add no record: the output is exactly the two results, each printed as
    // for a search outside a logbook.
    EXPECT_EQ(run.out,
              Printed(ResultOf("PA3XYZ", kFull), Format::Json) + Printed(ResultOf("PA0QSL", kQsl), Format::Json));
    EXPECT_NE(terminal.str().find("[1/2] PA3XYZ"), std::string::npos) << terminal.str();
    EXPECT_NE(terminal.str().find("[2/2] PA0QSL"), std::string::npos) << terminal.str();
    EXPECT_EQ(terminal.str().find("/4]"), std::string::npos) << terminal.str();

    const Ran csv = RunLogbook("<CALL:6>PA3XYZ<EOR><CALL:6>PA3XYZ<EOR>", Format::Csv);
    // One header and one row, although the station has two contacts.
    EXPECT_EQ(csv.out, CsvHeader() + ToCsvRow(ResultOf("PA3XYZ", kFull)));
}

// ---------------------------------------------------------------------------
// The command line.

struct PauseCase {
    std::string value;
    // For a valid value, the count that Options::pause must hold: "2" gives 2000.
    long milliseconds;  // -1: a usage error
};

// The quotes make the empty value visible in a failure message; these cases have no names of their
// own, only numbers.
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

// Point and comma both separate decimals, with digits needed on either side and at most three
// after it: "0.001" is 1 ms, "0.0001" is refused and not rounded to 0. The upper bound itself is
// allowed, one millisecond more is not.
INSTANTIATE_TEST_SUITE_P(Cases, Pause,
                         ::testing::Values(PauseCase{"0", 0}, PauseCase{"2", 2000}, PauseCase{"0.5", 500},
                                           PauseCase{"1,25", 1250}, PauseCase{"0.001", 1}, PauseCase{"3600", 3600000},
                                           PauseCase{"3600.001", -1}, PauseCase{"3601", -1}, PauseCase{"-1", -1},
                                           PauseCase{"1.", -1}, PauseCase{".5", -1}, PauseCase{"0.0001", -1},
                                           PauseCase{"1s", -1}, PauseCase{"", -1}, PauseCase{"99999", -1}));

TEST(Options, PauseIsOneSecondByDefault) { EXPECT_EQ(ParseOptions({"PA3XYZ", "PA0QSL"}).pause.count(), 1000); }

TEST(Options, LogbookOptions) {
    // The dash is the value of --adif and not a call sign, so callSigns stays empty.
    const Options o = ParseOptions({"--adif", "-", "--format", "adif", "--overwrite"});
    EXPECT_EQ(o.adifFile, "-");
    EXPECT_EQ(o.format, Format::Adif);
    EXPECT_TRUE(o.overwrite);
    EXPECT_TRUE(o.callSigns.empty());
}

// Holds a whole command line. The suite is instantiated twice, as Cases and as More; GoogleTest
// needs the two prefixes to differ.
class RefusedCombination : public ::testing::TestWithParam<Strings> {};

TEST_P(RefusedCombination, IsAUsageError) { EXPECT_THROW(ParseOptions(GetParam()), UsageError); }

// Each line breaks one rule: a logbook goes with neither call signs nor --paste, the adif form
// needs a logbook, --overwrite needs a logbook form to write (without --format it is refused), and
// --adif and --pause need a value.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedCombination,
                         ::testing::Values(Strings{"--adif", "log.adi", "PA3XYZ"},
                                           Strings{"--format", "adif", "PA3XYZ"}, Strings{"--format", "adif"},
                                           Strings{"--overwrite", "--adif", "log.adi"},
                                           Strings{"--adif", "log.adi", "--format", "adif", "--paste"},
                                           Strings{"--adif"}, Strings{"--pause"}));

TEST(Options, ValuesAfterAnEqualsSign) {
    // Every value here is joined by '='. The value itself is read as in the separate form, so the
    // comma in "0,5" still gives 500 ms.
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
    // A short option also takes its value glued on: what follows -o is the file name.
    EXPECT_EQ(ParseOptions({"-ob.txt", "PA3XYZ"}).outputFile, "b.txt");
    EXPECT_EQ(ParseOptions({"--format", "adif", "--adif", "x"}).charset, Charset::Ascii) << "strict by default";
}

TEST(Options, DashIsStandardInputAmongTheCallSigns) {
    // The dash keeps its place among the call signs, so what is read there can be searched between
    // PA3XYZ and PA0QSL.
    EXPECT_EQ(ParseOptions({"PA3XYZ", "-", "PA0QSL"}).callSigns, (Strings{"PA3XYZ", "-", "PA0QSL"}));
    // After "--" nothing is an option any more, so "--x" is taken as a call sign.
    EXPECT_EQ(ParseOptions({"--", "--x"}).callSigns, (Strings{"--x"}));
}

TEST(Options, VersionNeedsNothingElse) {
    // Without --version the same --format adif is refused, as it has no logbook.
    EXPECT_TRUE(ParseOptions({"--version", "--format", "adif"}).version);
    EXPECT_EQ(VersionText(), std::string("korvex-lookup ") + version::kText + "\n");
}

// Covers a value given to a switch (--paste=ja), an empty or missing value, an unknown word or
// option, and options outside their form: --charset does not go with adx, --address multiline not
// with plain call signs, and adx, like adif, needs a logbook and refuses --paste.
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
