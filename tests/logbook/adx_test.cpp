// The ADX reader's own cases, and what the ADX writer writes for a field.
#include "logbook/adx.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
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
    std::string error;     // a part of the last record's error; "" when none;
                           // "a|b": what one libxml2 says, or what another does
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

// Whether error holds one of the texts in alternatives ("a|b"): libxml2's
// own words for a fault change between its releases.
bool SaysOneOf(const std::string& error, const std::string& alternatives) {
    for (std::size_t begin = 0;;) {
        const std::size_t end = std::min(alternatives.find('|', begin), alternatives.size());
        if (error.find(alternatives.substr(begin, end - begin)) != std::string::npos) return true;
        if (end == alternatives.size()) return false;
        begin = end + 1;
    }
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
        EXPECT_TRUE(SaysOneOf(last, GetParam().error)) << last;
    }
}

const std::string kRecord = "<RECORD><CALL>PA3XYZ</CALL></RECORD>";

// A start tag of an element with attributes a1="1" to aN="N".
std::string WithAttributes(const std::string& name, std::size_t count) {
    std::string tag = "<" + name;
    for (std::size_t i = 1; i <= count; ++i) tag += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    return tag + ">";
}

// A document of two records, the second with the field given, and one
// behind them.
std::string SecondRecordHolding(const std::string& field) {
    return "<?xml version=\"1.0\"?>\n<ADX><RECORDS>\n" + kRecord + "\n<RECORD><CALL>PA0QSL</CALL>" + field +
           "</RECORD>\n" + kRecord + "</RECORDS></ADX>";
}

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
        // libxml2 2.15 converts a piece given to it whole before it parses
        // it: the bytes stand behind the first piece read (512 bytes), which
        // holds the record before them.
        AdxCase{"encoding_that_cannot_be_converted",
                "<?xml version=\"1.0\" encoding=\"SHIFT_JIS\"?><ADX><RECORDS>" + kRecord + std::string(600, ' ') +
                    "<RECORD><CALL>PA3XYZ</CALL><NAME>J\xE9\xFF\xFE\x80</NAME></RECORD></RECORDS></ADX>",
                1,
                "geen geldige XML: input conversion failed due to input error, bytes 0xE9 0xFF 0xFE 0x80|"
                "geen geldige XML (regel 1): Invalid bytes in character encoding"},
        AdxCase{"bytes_that_are_not_the_encoding_declared",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ADX><RECORDS>" + kRecord +
                    "<RECORD><NAME>J\xE9 M</NAME></RECORD></RECORDS></ADX>",
                1, "Input is not proper UTF-8|Invalid bytes in character encoding"},
        // A start tag of more attributes than a field carries, or of more
        // bytes, is refused before libxml2 compares its attributes with
        // each other (in a time that grows with their square); nothing
        // after it is read.
        AdxCase{"start_tag_of_200000_attributes", SecondRecordHolding(WithAttributes("NAME", 200000) + "x</NAME>"), 1,
                "element <NAME> met meer dan 16 attributen (regel 4)"},
        AdxCase{"seventeen_attributes", SecondRecordHolding(WithAttributes("NAME", 17) + "x</NAME>"), 1,
                "element <NAME> met meer dan 16 attributen (regel 4)"},
        AdxCase{"sixteen_attributes", SecondRecordHolding(WithAttributes("NAME", 16) + "x</NAME>"), 3, ""},
        AdxCase{"a_record_tag_of_many_attributes", SecondRecordHolding("</RECORD>" + WithAttributes("RECORD", 100)), 2,
                "element <RECORD> met meer dan 16 attributen (regel 4)"},
        AdxCase{"start_tag_too_long",
                SecondRecordHolding("<APP PROGRAMID=\"X\" FIELDNAME=\"" + std::string(70000, 'Y') + "\">1</APP>"), 1,
                "element <APP> langer dan 65536 bytes (regel 4)"},
        // What only looks like attributes is counted as nothing.
        AdxCase{"equals_signs_in_values_comments_and_cdata",
                SecondRecordHolding("<APP PROGRAMID=\"X\" FIELDNAME=\"" + std::string(100, '=') + "\">1</APP><!-- " +
                                    WithAttributes("X", 100) + " --><NAME><![CDATA[" + WithAttributes("Y", 100) +
                                    "]]></NAME><?pi " + WithAttributes("Z", 100) + " ?>"),
                3, ""},
        AdxCase{"other_elements_are_read_past",
                "<ADX><EXTRA><CALL>X</CALL></EXTRA><RECORDS><NOTE>x</NOTE>" + kRecord + "<RECORD/></RECORDS></ADX>", 1,
                ""}),
    [](const ::testing::TestParamInfo<AdxCase>& info) { return std::string(info.param.name); });

// A document with a run of one byte in its middle, made as it is read.
class LongMiddle : public std::streambuf {
public:
    LongMiddle(std::string head, char fill, std::size_t size, std::string tail)
        : head_(std::move(head)), piece_(1 << 16, fill), left_(size), tail_(std::move(tail)) {
        set(head_);
    }

protected:
    int_type underflow() override {
        if (left_ > 0) {
            const std::size_t size = std::min(left_, piece_.size());
            left_ -= size;
            setg(piece_.data(), piece_.data(), piece_.data() + size);
        } else if (!tailGiven_) {
            tailGiven_ = true;
            set(tail_);
        } else {
            return traits_type::eof();
        }
        return traits_type::to_int_type(*gptr());
    }

private:
    void set(std::string& text) { setg(text.data(), text.data(), text.data() + text.size()); }

    std::string head_, piece_;
    std::size_t left_;
    std::string tail_;
    bool tailGiven_ = false;
};

struct HugeCase {
    const char* name;
    std::string head, tail;  // around 100 MB of "x"
    std::size_t readable;    // records read without an error before it
    std::size_t record;      // the record it is reported with; 0: the header
};

void PrintTo(const HugeCase& c, std::ostream* os) { *os << c.name; }

class HugeSection : public ::testing::TestWithParam<HugeCase> {};

// libxml2 holds a comment or CDATA section whole until it ends, up to 10 MB:
// a longer one ends the read, reported with the record it stands in (or
// the header), and nothing behind it is read.
TEST_P(HugeSection, EndsTheReadWithTheRecordItStandsIn) {
    const HugeCase& c = GetParam();
    std::size_t readable = 0;
    std::vector<adif::Record> failed;
    std::string headerError;
    const std::string said = StandardErrorOf([&] {
        LongMiddle in(c.head, 'x', 100 << 20, c.tail);
        const auto reader = OpenRecords(in);
        adif::Record record;
        while (reader->next(record)) {
            if (record.error.empty()) {
                ++readable;
            } else {
                failed.push_back(record);
            }
        }
        headerError = reader->headerError();
    });
    EXPECT_EQ(said, "");
    EXPECT_EQ(readable, c.readable);
    const std::string& error = c.record == 0 ? headerError : failed.empty() ? "" : failed.back().error;
    // libxml2 2.12 says "Huge input lookup", 2.15 names the section
    // ("Comment too big found").
    EXPECT_TRUE(SaysOneOf(error, "Huge input lookup|Comment too big found|CData section too big found")) << error;
    ASSERT_EQ(failed.size(), c.record == 0 ? 0u : 1u);
    if (c.record > 0) {
        EXPECT_EQ(failed.back().number, c.record);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HugeSection,
    ::testing::Values(HugeCase{"comment_in_a_record", "<ADX><RECORDS>" + kRecord + "<RECORD><CALL>PA0QSL</CALL><!--",
                               "--></RECORD>" + kRecord + "</RECORDS></ADX>", 1, 2},
                      HugeCase{"cdata_in_a_field", "<ADX><RECORDS>" + kRecord + "<RECORD><NAME><![CDATA[",
                               "]]></NAME></RECORD>" + kRecord + "</RECORDS></ADX>", 1, 2},
                      HugeCase{"comment_in_the_header", "<ADX><HEADER><ADIF_VER>3.1.4</ADIF_VER><!--",
                               "--></HEADER><RECORDS>" + kRecord + "</RECORDS></ADX>", 0, 0}),
    [](const ::testing::TestParamInfo<HugeCase>& info) { return std::string(info.param.name); });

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
    const adif::Field definition = adif::MakeField("USERDEF1", "EPOC", "N");
    writer.header("kop", {&definition});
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
    const adif::Field version = adif::MakeField("ADIF_VER", "3.1.4");
    writer.header("kop & meer", {&version});
    writer.finish();
    EXPECT_EQ(out.str(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- kop & meer -->\n<ADX>\n  <HEADER>\n"
              "    <ADIF_VER>3.1.4</ADIF_VER>\n  </HEADER>\n  <RECORDS/>\n</ADX>\n");
}

}  // namespace
}  // namespace korvex::logbook
