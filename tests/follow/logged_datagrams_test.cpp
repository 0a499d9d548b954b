// Reading and filling the datagrams of a logged contact: the QSO Logged
// that WSJT-X 2.6.1 sent here, its Name set in place; Logged ADIF filled as
// a logbook's contact is.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "codec/windows1252.hpp"
#include "follow/logged_datagrams.hpp"
#include "follow/logged_fill.hpp"
#include "tools/follow-sender/sender.hpp"

namespace korvex::follow {
namespace {

// Checks how a datagram of a logged contact is read, and how the details found for its call sign
// are written into it. A captured QSO Logged serves as the reference: the writer must reproduce it
// byte for byte, and later tests compare against what that writer makes of changed fields. The
// tests of filling follow one path: build a datagram, read it with ReadLoggedDatagram, hand both
// to FillLogged with the texts found, and compare the result. A QSO Logged gets only its name
// filled, while a Logged ADIF gets several fields added to its record.
std::string FromHex(std::string_view hex) {
    std::string bytes;
    // Stops when fewer than two digits are left, so an odd last digit is dropped.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    }
    return bytes;
}

// QSO Logged as the real WSJT-X 2.6.1 sent it (schema 2, call PA3XYZ, my
// call PA3ZZZ, grid JO22, an empty name).
const std::string kRealQsoLogged = FromHex(
    "adbccbda00000002000000050000000657534a542d580000000000258ee202331783010000000650413358595a000000000000000000d6c6"
    "6c0000000346543800000000000000000000000000000000000000000000000000258ee2023317830100000000000000065041335a5a5a00"
    "0000044a4f32320000000000000000ffffffff");

// Text as it stands in a datagram: its length in bytes as four bytes, highest first, then the
// bytes. "Jan" becomes 00 00 00 03 4A 61 6E. Built by hand here, so that the expected datagram
// does not lean on the code under test.
std::string Utf8Length(std::string_view text) {
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((text.size() >> shift) & 0xff);
    return bytes + std::string(text);
}

// The details of one search. The name is written in UTF-8 by the tests and converted to
// Windows-1252 for the record; the other texts are plain ASCII and need no conversion.
DisplayTexts Found(const char* name, const char* firstName = "JanWillem") {
    DisplayTexts found;
    found.lblNaam2 = Utf8ToWindows1252(name);
    found.lblVoornaam2 = firstName;
    found.lblAdres2 = "Kerkstraat 12";
    found.lblWoonplaats2 = "1234AB AMSTERDAM";
    found.lblLand2 = "Netherlands";
    found.lblEmail2 = "jw@example.nl";
    return found;
}

TEST(LoggedDatagrams, OurWriterWritesTheDatagramOfTheRealProgram) {
    // The default fields must describe the captured contact exactly. The tests below change only
    // the name and rely on the rest matching.
    EXPECT_EQ(QsoLoggedDatagram(2, "WSJT-X", QsoLoggedFields{}), kRealQsoLogged);
}

TEST(LoggedDatagrams, TheNameOfTheRealQsoLoggedIsSetInPlace) {
    const auto logged = ReadLoggedDatagram(kRealQsoLogged);
    ASSERT_TRUE(logged);
    EXPECT_EQ(logged->type, MessageType::QsoLogged);
    EXPECT_EQ(logged->schema, 2u);
    EXPECT_EQ(logged->senderId, "WSJT-X");
    EXPECT_EQ(logged->dxCall, "PA3XYZ");
    EXPECT_EQ(logged->value, std::optional<std::string>(""));
    const std::string named = WithValue(kRealQsoLogged, *logged, "Jan");
    const std::size_t at = logged->fieldBegins;
    // The empty name takes four bytes, a length of zero. Skipping these from fieldBegins on leaves
    // the rest of the capture, which must follow the new name unchanged.
    EXPECT_EQ(named, kRealQsoLogged.substr(0, at) + Utf8Length("Jan") + kRealQsoLogged.substr(at + 4));
    QsoLoggedFields fields;
    fields.name = "Jan";
    EXPECT_EQ(named, QsoLoggedDatagram(2, "WSJT-X", fields));
    // Null again: every other byte as it was.
    EXPECT_EQ(WithValue(named, *ReadLoggedDatagram(named), std::nullopt),
              kRealQsoLogged.substr(0, at) + std::string(4, '\xff') + kRealQsoLogged.substr(at + 4));
}

// Datagrams that are no logged contact, or that cannot be read up to the
// field that is filled, are not read as one (and so go on as they came).
struct Unread {
    const char* what;
    std::string datagram;
};

void PrintTo(const Unread& u, std::ostream* os) { *os << u.what; }

class LoggedDatagramsUnread : public ::testing::TestWithParam<Unread> {};

TEST_P(LoggedDatagramsUnread, IsNoLoggedContact) { EXPECT_FALSE(ReadLoggedDatagram(GetParam().datagram)); }

// In the capture the length of the name takes bytes 80 to 83. Cut at 82, the datagram ends halfway
// through that length; cut at 70, it ends in a field before it. The other cases change one byte of
// a datagram that is otherwise whole, or wrap ADIF text that holds no usable record.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoggedDatagramsUnread,
    ::testing::Values(Unread{"cut off inside the name", kRealQsoLogged.substr(0, 82)},
                      Unread{"cut off before the name", kRealQsoLogged.substr(0, 70)},
                      Unread{"a time zone of its own",
                             [] {
                                 std::string d = kRealQsoLogged;
                                 d[34] = 3;  // the time spec of the time the contact ended
                                 return d;
                             }()},
                      Unread{"schema 1",
                             [] {
                                 std::string d = kRealQsoLogged;
                                 // The last byte of the schema, which takes bytes 4 to 7, highest
                                 // first: 2 becomes 1.
                                 d[7] = 1;
                                 return d;
                             }()},
                      Unread{"another type",
                             [] {
                                 std::string d = kRealQsoLogged;
                                 // The last byte of the type, which takes bytes 8 to 11.
                                 d[11] = 1;
                                 return d;
                             }()},
                      Unread{"Logged ADIF without a record",
                             WriteDatagram(Message{3, "WSJT-X", LoggedAdif{1, "<adif_ver:5>3.1.0<EOH>"}})},
                      Unread{"Logged ADIF whose record has no CALL",
                             WriteDatagram(Message{3, "WSJT-X", LoggedAdif{1, "<EOH><mode:3>FT8 <EOR>"}})},
                      Unread{"Logged ADIF that is null",
                             WriteDatagram(Message{3, "WSJT-X", LoggedAdif{1, std::nullopt}})}));

// The Name of a QSO Logged: filled when it is null or blank, never when the
// operator typed one.
struct NameCase {
    const char* what;
    // As the datagram brings it: std::nullopt is a null text, "" an empty one.
    Utf8 sent;
    DisplayTexts found;
    Utf8 expected;
    bool filled;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.what; }

class QsoLoggedName : public ::testing::TestWithParam<NameCase> {};

TEST_P(QsoLoggedName, IsFilledByTheRules) {
    const NameCase& c = GetParam();
    QsoLoggedFields fields;
    fields.name = c.sent;
    const std::string datagram = QsoLoggedDatagram(3, "WSJT-X", fields);
    // The charset is Ascii in each case, yet the accented name is expected back in UTF-8: the
    // choice does not bear on the name of a QSO Logged.
    const FilledDatagram filled =
        FillLogged(datagram, *ReadLoggedDatagram(datagram), &c.found, logbook::Charset::Ascii);
    fields.name = c.expected;
    // Comparing the whole datagram also shows that no other field was touched.
    EXPECT_EQ(filled.datagram, QsoLoggedDatagram(3, "WSJT-X", fields));
    EXPECT_EQ(filled.filled, c.filled ? std::vector<std::string>{"NAME"} : std::vector<std::string>{});
}

// Found() gives the first name JanWillem unless told otherwise, so the cases that expect "J.W. de
// Vries" also show that the full name goes before the first name. Only where the full name is
// empty does the first name, "Piet", take its place.
INSTANTIATE_TEST_SUITE_P(
    Cases, QsoLoggedName,
    ::testing::Values(NameCase{"empty", "", Found("J.W. de Vries"), "J.W. de Vries", true},
                      NameCase{"null", std::nullopt, Found("J.W. de Vries"), "J.W. de Vries", true},
                      NameCase{"blanks", "  ", Found("J.W. de Vries"), "J.W. de Vries", true},
                      NameCase{"typed", "Jan", Found("J.W. de Vries"), "Jan", false},
                      NameCase{"accents kept in UTF-8", "", Found("Jos\xC3\xA9 M\xC3\xBCller"),
                               "Jos\xC3\xA9 M\xC3\xBCller", true},
                      NameCase{"an apostrophe as U+2019", "", Found("H. van 't Hof"), "H. van \xE2\x80\x99t Hof", true},
                      NameCase{"the first name without a name", "", Found("", "Piet"), "Piet", true},
                      NameCase{"the Silent Key notice is no name", "",
                               Found("Zoekactie verder gestaakt, betreft Silent Key", ""), "", false},
                      NameCase{"nothing found", "", DisplayTexts{}, "", false}));

TEST(QsoLoggedName, WithoutASearchTheDatagramGoesAsItCame) {
    const auto logged = ReadLoggedDatagram(kRealQsoLogged);
    // The name in the capture is empty and would be filled, so it is the null pointer alone that
    // keeps the datagram as it came.
    const FilledDatagram filled = FillLogged(kRealQsoLogged, *logged, nullptr, logbook::Charset::Ascii);
    EXPECT_EQ(filled.datagram, kRealQsoLogged);
    EXPECT_TRUE(filled.filled.empty());
}

// Logged ADIF: the record filled as a logbook's contact, the header as it
// came, the fields it holds kept.
TEST(LoggedAdifFill, FillsTheRecordAndKeepsItsHeaderAndFields) {
    QsoLoggedFields contact;
    contact.name = "Jan";  // typed: kept
    const std::string adif = LoggedAdifText(contact);
    const std::string datagram = WriteDatagram(Message{2, "WSJT-X", LoggedAdif{1, adif}});
    const DisplayTexts found = Found("Jos\xC3\xA9 M\xC3\xBCller");
    const FilledDatagram filled = FillLogged(datagram, *ReadLoggedDatagram(datagram), &found, logbook::Charset::Ascii);
    // NAME is not listed, since "Jan" was typed. The name found still goes into ADDRESS, and the
    // first name into a field of its own.
    EXPECT_EQ(filled.filled, (std::vector<std::string>{"ADDRESS", "QTH", "EMAIL", "APP_KORVEX_FIRST_NAME"}));
    const auto read = ReadDatagram(filled.datagram);
    ASSERT_TRUE(std::holds_alternative<Message>(read));
    const std::string text = *std::get<LoggedAdif>(std::get<Message>(read).body).adif;
    const std::string header = "\n<adif_ver:5>3.1.0\n<programid:6>WSJT-X\n<EOH>\n";
    // The record without its header and without the five bytes of the closing <EOR>, since the new
    // fields go in before that marker.
    const std::string record = adif.substr(header.size(), adif.size() - header.size() - 5);
    // With Ascii the accents are dropped before the length is counted, so "Jose Muller" counts 11
    // of the 57 bytes of ADDRESS. QTH is the town without the postal code in front of it.
    EXPECT_EQ(text, header + record +
                        "<ADDRESS:57>Jose Muller, Kerkstraat 12, 1234AB AMSTERDAM, Netherlands <QTH:9>AMSTERDAM "
                        "<EMAIL:13>jw@example.nl <APP_KORVEX_FIRST_NAME:9>JanWillem <EOR>\n");
    EXPECT_EQ(filled.record, text.substr(header.size()));
    // The datagram goes out in the schema it came in, not in the 3 that other tests use.
    EXPECT_EQ(std::get<Message>(read).schema, 2u);
}

TEST(LoggedAdifFill, InUtf8OnRequest) {
    const std::string datagram = WriteDatagram(Message{3, "WSJT-X", LoggedAdif{1, LoggedAdifText({})}});
    const DisplayTexts found = Found("Jos\xC3\xA9");
    const FilledDatagram filled = FillLogged(datagram, *ReadLoggedDatagram(datagram), &found, logbook::Charset::Utf8);
    // The length counts bytes, not letters: the four letters of the name take five bytes, as the
    // accented one takes two.
    EXPECT_NE(filled.record.find("<NAME:5>Jos\xC3\xA9 "), std::string::npos) << filled.record;
}

TEST(LoggedAdifFill, NothingToFillLeavesTheDatagramAsItCame) {
    const std::string datagram = WriteDatagram(Message{3, "WSJT-X", LoggedAdif{1, LoggedAdifText({})}});
    const FilledDatagram filled = FillLogged(datagram, *ReadLoggedDatagram(datagram), nullptr, logbook::Charset::Ascii);
    EXPECT_EQ(filled.datagram, datagram);
    EXPECT_TRUE(filled.filled.empty());
    // The record is given even when nothing was filled, without its header.
    EXPECT_EQ(filled.record.substr(0, 14), "<call:6>PA3XYZ");
    // No line end follows here, while a record that was filled ends in "<EOR>" and a newline.
    EXPECT_EQ(filled.record.substr(filled.record.size() - 5), "<EOR>");
}

// The end of a header is found by the fields' lengths: an "<EOH>" or
// "<EOR>" in a value is text.
TEST(LoggedAdifFill, AMarkerInAValueIsNoEndOfTheHeader) {
    const std::string header = "Korvex <test>\n<programid:9>X <EOR> Y<EOH>\n";
    const std::string record = "<call:6>PA3XYZ <comment:9>tnx <EOH> <mode:3>FT8 <EOR>";
    // Alone, the record must not lose its start to the <EOH> in its comment. Behind the header,
    // the <EOR> in the programid must not end anything early. Both values are nine bytes long, so
    // a reader that goes by the lengths steps over the markers.
    for (const std::string& adif : {record, header + record}) {
        SCOPED_TRACE(adif);
        const std::string datagram = WriteDatagram(Message{3, "WSJT-X", LoggedAdif{1, adif}});
        const DisplayTexts found = Found("Jan");
        const FilledDatagram filled =
            FillLogged(datagram, *ReadLoggedDatagram(datagram), &found, logbook::Charset::Ascii);
        // Compared without the closing <EOR>, as the added fields stand in front of it.
        EXPECT_EQ(filled.record.substr(0, record.size() - 5), record.substr(0, record.size() - 5));
        EXPECT_EQ(filled.filled.front(), "NAME");
        const auto read = ReadDatagram(filled.datagram);
        ASSERT_TRUE(std::holds_alternative<Message>(read));
        // What comes before the record is the header, or nothing in the first round; it must come
        // back unchanged.
        EXPECT_EQ(*std::get<LoggedAdif>(std::get<Message>(read).body).adif,
                  adif.substr(0, adif.size() - record.size()) + filled.record);
    }
}

TEST(LoggedDatagrams, TheSenderIdOfAnyType) {
    std::string reply = kRealQsoLogged;
    reply[11] = 4;  // Reply, which is not read here
    EXPECT_EQ(ReadSenderId(reply), std::optional<Utf8>("WSJT-X"));
    // The length of the id takes bytes 12 to 15, so 14 bytes end inside it and no id can be read.
    EXPECT_EQ(ReadSenderId(reply.substr(0, 14)), std::nullopt);
    EXPECT_EQ(ReadSenderId("not a datagram"), std::nullopt);
}

}  // namespace
}  // namespace korvex::follow
