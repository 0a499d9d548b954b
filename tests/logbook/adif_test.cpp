// The ADI reader and writer: the header and records of a text, and the
// text of a record.
#include "logbook/adif.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "logbook/writer.hpp"
#include "tests/logbook/logbook_cases.hpp"

namespace korvex::logbook {
namespace {

using testing::F;
using testing::Fields;
using testing::ReadAll;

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

// A stream with one byte at hand at a time: every read of the reader gets
// one byte, so that no data specifier is ever whole in its buffer.
class OneByteAtATime : public std::streambuf {
public:
    explicit OneByteAtATime(std::string text) : text_(std::move(text)) {}

protected:
    int_type underflow() override {
        if (next_ == text_.size()) return traits_type::eof();
        char* const byte = text_.data() + next_++;
        setg(byte, byte, byte + 1);
        return traits_type::to_int_type(*byte);
    }

private:
    std::string text_;
    std::size_t next_ = 0;
};

void ExpectRead(const ReaderCase& c, const std::vector<F>& header, const std::vector<adif::Record>& records) {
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

class Reading : public ::testing::TestWithParam<ReaderCase> {};

// The input at hand whole: the usual data specifiers are read from the
// reader's buffer at once.
TEST_P(Reading, GivesTheHeaderAndEachRecordWithItsNumber) {
    std::vector<F> header;
    const auto records = ReadAll(GetParam().input, &header);
    ExpectRead(GetParam(), header, records);
}

// The same input a byte at a time: every data specifier is read across
// reads, and the reader answers the same.
TEST_P(Reading, GivesTheSameReadOneByteAtATime) {
    std::vector<F> header;
    OneByteAtATime in(GetParam().input);
    const auto records = ReadAll(in, &header);
    ExpectRead(GetParam(), header, records);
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
        // Lengths that count UTF-8 characters, as some programs write them:
        // the bytes leave a letter behind, or end inside one; the
        // characters end the value cleanly.
        ReaderCase{"lengths_count_characters",
                   "<NAME:6>M\xC3\xBCller <CALL:6>PA3XYZ<EOR>",
                   {},
                   {{1, {{"NAME", "", "M\xC3\xBCller"}, kCall}, ""}}},
        ReaderCase{"length_ends_inside_a_character",
                   "<NAME:5>Andr\xC3\xA9\r\n<CALL:6>PA3XYZ<EOR>",
                   {},
                   {{1, {{"NAME", "", "Andr\xC3\xA9"}, kCall}, ""}}},
        ReaderCase{"characters_up_to_the_end_of_the_input",
                   "<CALL:6>PA3XYZ<EOR><NAME:2>\xC3\xA9\xC3\xA9",
                   {},
                   {{1, {kCall}, ""}, {2, {{"NAME", "", "\xC3\xA9\xC3\xA9"}}, "niet afgesloten met <EOR>"}}},
        // Where the characters end no more cleanly, the bytes stand.
        ReaderCase{"characters_that_end_no_cleaner",
                   "<NAME:4>M\xC3\xBCll x<CALL:6>PA3XYZ<EOR>",
                   {},
                   {{1, {{"NAME", "", "M\xC3\xBCl"}, kCall}, ""}}},
        ReaderCase{
            "single_byte_letters_are_no_utf8",
            "<NAME:5>Andr\xE9<CALL:6>PA3XYZ<EOR><NAME:3>Ren\xE9\xE9 <CALL:6>PA0QSL<EOR>",
            {},
            {{1, {{"NAME", "", "Andr\xE9"}, kCall}, ""}, {2, {{"NAME", "", "Ren"}, {"CALL", "", "PA0QSL"}}, ""}}},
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

// The reader tells whether it read a value by its characters, so that the
// run can say so.
TEST(Reading, TellsThatLengthsCountCharacters) {
    const auto counted = [](const std::string& text) {
        std::istringstream in(text);
        adif::Reader reader(in);
        adif::Record record;
        while (reader.next(record)) {
        }
        return reader.charactersCounted();
    };
    EXPECT_TRUE(counted("<NAME:6>M\xC3\xBCller<EOR>"));
    EXPECT_FALSE(counted("<NAME:7>M\xC3\xBCller<EOR>")) << "bytes";
    EXPECT_FALSE(counted("<NAME:6>M\xFCller<EOR>")) << "Windows-1252";
    EXPECT_FALSE(counted("<NAME:6>Muller tekst<EOR>")) << "text between fields";
}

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
    std::ostringstream out;
    const adif::Field version = adif::MakeField("ADIF_VER", "3.1.4");
    WriterFor(FileFormat::Adi, out)->header("Vrije tekst", {&version});
    EXPECT_EQ(out.str(), "Vrije tekst\n<ADIF_VER:5>3.1.4\n<EOH>\n");
}

}  // namespace
}  // namespace korvex::logbook
