// The ADX reader's own cases, and what the ADX writer writes for a field.
#include "logbook/adx.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "logbook/adif.hpp"
#include "logbook/records.hpp"

namespace korvex::logbook {
namespace {

// Every record of a document readable; the records.
std::vector<adif::Record> ReadBack(const std::string& text) {
    std::istringstream in(text);
    const auto reader = OpenRecords(*in.rdbuf());
    std::vector<adif::Record> records;
    adif::Record record;
    while (reader->next(record)) {
        EXPECT_EQ(record.error, "") << "record " << record.number;
        records.push_back(record);
    }
    EXPECT_EQ(reader->headerError(), "");
    return records;
}

// The ADX reader's own cases: what is refused, and what it reads past.
struct AdxCase {
    const char* name;
    std::string text;
    std::size_t readable;  // records read without an error
    std::string error;     // a part of the last record's error; "" when none
};

void PrintTo(const AdxCase& c, std::ostream* os) { *os << c.name; }

class AdxReading : public ::testing::TestWithParam<AdxCase> {};

// What is written to standard error while work runs.
std::string StandardErrorOf(const std::function<void()>& work) {
    std::fflush(stderr);
    FILE* const file = std::tmpfile();
    const int saved = dup(STDERR_FILENO);
    dup2(fileno(file), STDERR_FILENO);
    work();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::rewind(file);
    std::string written;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) written += static_cast<char>(c);
    std::fclose(file);
    return written;
}

// libxml2 says nothing on standard error: what it has to say comes with
// the record it stands in.
TEST_P(AdxReading, ReadsWhatItCanAndSaysWhy) {
    std::size_t readable = 0;
    std::string last;
    const std::string said = StandardErrorOf([&] {
        std::istringstream in(GetParam().text);
        const auto reader = OpenRecords(*in.rdbuf());
        adif::Record record;
        while (reader->next(record)) {
            if (record.error.empty()) {
                ++readable;
            } else {
                last = record.error;
            }
        }
    });
    EXPECT_EQ(said, "");
    EXPECT_EQ(readable, GetParam().readable);
    if (GetParam().error.empty()) {
        EXPECT_EQ(last, "");
    } else {
        EXPECT_NE(last.find(GetParam().error), std::string::npos) << last;
    }
}

const std::string kRecord = "<RECORD><CALL>PA3XYZ</CALL></RECORD>";

INSTANTIATE_TEST_SUITE_P(
    Cases, AdxReading,
    ::testing::Values(
        AdxCase{"without_declaration", "<ADX><RECORDS>" + kRecord + kRecord + "</RECORDS></ADX>", 2, ""},
        AdxCase{"cut_off", "<?xml version=\"1.0\"?><ADX><RECORDS>" + kRecord + "<RECORD><CALL>PA0", 1,
                "geen geldige XML"},
        AdxCase{"another_root", "<?xml version=\"1.0\"?><html><body/></html>", 0, "geen ADX"},
        AdxCase{"document_type_with_entities",
                "<?xml version=\"1.0\"?><!DOCTYPE ADX [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                "<ADX><RECORDS><RECORD><CALL>&b;</CALL></RECORD></RECORDS></ADX>",
                0, "documenttype"},
        AdxCase{"undeclared_entity", "<ADX><RECORDS><RECORD><CALL>&x;</CALL></RECORD></RECORDS></ADX>", 0,
                "geen geldige XML"},
        AdxCase{"element_inside_a_field",
                "<ADX><RECORDS><RECORD><CALL>PA3<b>XYZ</b></CALL></RECORD>" + kRecord + "</RECORDS></ADX>", 1,
                "<b> binnen veld CALL"},
        AdxCase{"app_without_its_names",
                "<ADX><RECORDS><RECORD><APP FIELDNAME=\"X\">1</APP></RECORD>" + kRecord + "</RECORDS></ADX>", 1,
                "APP zonder PROGRAMID"},
        AdxCase{"character_references_and_cdata",
                "<ADX><RECORDS><RECORD><CALL>PA&#51;XYZ</CALL><NAME><![CDATA[<Jan>]]></NAME></RECORD></RECORDS></ADX>",
                1, ""},
        // An encoding that cannot be converted ends the read where it shows.
        AdxCase{"encoding_that_cannot_be_converted",
                "<?xml version=\"1.0\" encoding=\"SHIFT_JIS\"?><ADX><RECORDS>" + kRecord +
                    "<RECORD><CALL>PA3XYZ</CALL><NAME>J\xE9\xFF\xFE\x80</NAME></RECORD></RECORDS></ADX>",
                1, "geen geldige XML: input conversion failed due to input error, bytes 0xE9 0xFF 0xFE 0x80"},
        AdxCase{"bytes_that_are_not_the_encoding_declared",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ADX><RECORDS>" + kRecord +
                    "<RECORD><NAME>J\xE9 M</NAME></RECORD></RECORDS></ADX>",
                1, "Input is not proper UTF-8"},
        AdxCase{"other_elements_are_read_past",
                "<ADX><EXTRA><CALL>X</CALL></EXTRA><RECORDS><NOTE>x</NOTE>" + kRecord + "<RECORD/></RECORDS></ADX>", 1,
                ""}),
    [](const ::testing::TestParamInfo<AdxCase>& info) { return std::string(info.param.name); });

// What the ADX writer writes for a field: the bytes libxml2's text writer
// wrote for it (escaped as it escapes, indented as it indents).
struct AdxWriteCase {
    const char* name;
    adif::Field field;
    std::string line;  // the field's line in the record
};

void PrintTo(const AdxWriteCase& c, std::ostream* os) { *os << c.name; }

class AdxWriting : public ::testing::TestWithParam<AdxWriteCase> {};

TEST_P(AdxWriting, WritesTheFieldAsLibxml2DidAndReadsItBack) {
    std::ostringstream out;
    adx::Writer writer(out);
    writer.header("kop", {adif::MakeField("USERDEF1", "EPOC", "N")});
    adif::Record record;
    record.fields = {adif::MakeField("CALL", "PA3XYZ"), GetParam().field};
    writer.record(record);
    writer.finish();
    const std::string document = out.str();
    EXPECT_NE(document.find("    <RECORD>\n      <CALL>PA3XYZ</CALL>\n      " + GetParam().line + "\n    </RECORD>\n"),
              std::string::npos)
        << document;
    const auto records = ReadBack(document);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].fields.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdxWriting,
    ::testing::Values(
        AdxWriteCase{"text_escaped", adif::MakeField("comment", "a&b<c>\"d'e\r\n\tf"),
                     "<COMMENT>a&amp;b&lt;c&gt;&quot;d'e&#13;\n\tf</COMMENT>"},
        AdxWriteCase{"attributes_escaped_with_their_blanks", adif::MakeField("APP_X_Y", "1", "\"&\t\n\r"),
                     "<APP PROGRAMID=\"X\" FIELDNAME=\"Y\" TYPE=\"&quot;&amp;&#9;&#10;&#13;\">1</APP>"},
        AdxWriteCase{"windows_1252_as_utf8", adif::MakeField("NAME", "Jos\xE9"), "<NAME>Jos\xC3\xA9</NAME>"},
        AdxWriteCase{"characters_xml_does_not_allow", adif::MakeField("NAME", "a\x01\x1B\xEF\xBF\xBE\xC3\xA9"),
                     "<NAME>a??\x3F\xC3\xA9</NAME>"},
        AdxWriteCase{"name_that_is_no_element_name", adif::MakeField("1ABC", "x"),
                     "<USERDEF FIELDNAME=\"1ABC\">x</USERDEF>"},
        AdxWriteCase{"user_defined_field", adif::MakeField("epoc", "7"), "<USERDEF FIELDNAME=\"epoc\">7</USERDEF>"},
        AdxWriteCase{"empty_value", adif::MakeField("QTH", ""), "<QTH></QTH>"},
        AdxWriteCase{"long_value_in_pieces", adif::MakeField("COMMENT", std::string(70000, 'x') + "&"),
                     "<COMMENT>" + std::string(70000, 'x') + "&amp;</COMMENT>"}),
    [](const ::testing::TestParamInfo<AdxWriteCase>& info) { return std::string(info.param.name); });

TEST(AdxWriting, ALogbookWithoutContactsHasAnEmptyRecordsElement) {
    std::ostringstream out;
    adx::Writer writer(out);
    writer.header("kop & meer", {adif::MakeField("ADIF_VER", "3.1.4")});
    writer.finish();
    EXPECT_EQ(out.str(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- kop & meer -->\n<ADX>\n  <HEADER>\n"
              "    <ADIF_VER>3.1.4</ADIF_VER>\n  </HEADER>\n  <RECORDS/>\n</ADX>\n");
}

}  // namespace
}  // namespace korvex::logbook
