// The reader and writer of the digital-mode programs' UDP messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "follow/wsjtx_messages.hpp"
#include "tools/follow-sender/sender.hpp"

namespace korvex::follow {
namespace {

// Bytes as a test writes them: big-endian numbers and utf8 strings.
struct Bytes {
    std::string b;
    // Takes the highest byte first, whatever the byte order of the machine: 1500 is 0x5dc and
    // becomes 00 00 05 dc. Like the other writers it returns the object itself, so that a datagram
    // reads as one chain of fields.
    Bytes& u32(std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) b += static_cast<char>((v >> s) & 0xff);
        return *this;
    }
    // The high half goes first, which keeps all eight bytes big-endian.
    Bytes& u64(std::uint64_t v) {
        u32(static_cast<std::uint32_t>(v >> 32));
        return u32(static_cast<std::uint32_t>(v));
    }
    Bytes& u8(std::uint8_t v) {
        b += static_cast<char>(v);
        return *this;
    }
    // The length counts bytes, not characters, and no terminator follows: "FT8" becomes 00 00 00
    // 03 and its three letters. An empty string is therefore four zero bytes, which is not the
    // same as null().
    Bytes& str(const std::string& s) {
        u32(static_cast<std::uint32_t>(s.size()));
        b += s;
        return *this;
    }
    // A null string is this length alone, with no bytes behind it; the reader has to keep it apart
    // from an empty one.
    Bytes& null() { return u32(0xffffffff); }
    // Adds bytes without a length, so that a case can put a false length before them or fill a
    // body with arbitrary content.
    Bytes& raw(const std::string& s) {
        b += s;
        return *this;
    }
    // On the wire the schema comes before the type, although the type is the first argument here.
    Bytes& header(std::uint32_t type, std::uint32_t schema = 3) { return u32(kMagic).u32(schema).u32(type); }
};

// A Status as WSJT-X 2.6 sends it, written field by field here rather than
// by the writer, so that the reader is checked against the description.
std::string FullStatus(const std::string& dxCall) {
    return Bytes{}
        .header(1)
        .str("WSJT-X")
        .u64(14074000)
        .str("FT8")
        .str(dxCall)
        .str("-10")
        .str("FT8")
        .u8(1)  // tx enabled
        .u8(0)
        .u8(1)
        .u32(1500)
        .u32(1234)
        .str("PA0KVX")
        .str("JO22")
        .str("JO33")
        .u8(0)
        .null()  // sub-mode
        .u8(0)
        .u8(0)
        .u32(0xffffffff)
        .u32(15)
        .str("Default")
        .str("PA3XYZ PA0KVX JO22")
        .b;
}

// The reader's view of FullStatus. The flags that are 0 there (transmitting, txWatchdog, fastMode)
// as well as specialOperationMode and the field count are not set here, so they rest on the values
// a Status starts with; changing those defaults changes what the tests expect.
Status ExpectedStatus(const std::string& dxCall) {
    Status s;
    s.dialFrequency = 14074000;
    s.mode = "FT8";
    s.dxCall = dxCall;
    s.report = "-10";
    s.txMode = "FT8";
    s.txEnabled = true;
    s.decoding = true;
    s.rxDf = 1500;
    s.txDf = 1234;
    s.deCall = "PA0KVX";
    s.deGrid = "JO22";
    s.dxGrid = "JO33";
    s.subMode = std::nullopt;
    s.frequencyTolerance = 0xffffffff;
    s.trPeriod = 15;
    s.configurationName = "Default";
    s.txMessage = "PA3XYZ PA0KVX JO22";
    return s;
}

// The first n fields of ExpectedStatus, the others as a Status starts.
Status FirstFields(int n) {
    const Status full = ExpectedStatus("PA3XYZ");
    Status s;
    s.fields = n;
    // The entries stand in the order of the wire, so running the first n gives what a sender that
    // stops after n fields has told. With n = 3 only the dial frequency, the mode and the DX call
    // are copied.
    const std::function<void()> copy[] = {
        [&] { s.dialFrequency = full.dialFrequency; },
        [&] { s.mode = full.mode; },
        [&] { s.dxCall = full.dxCall; },
        [&] { s.report = full.report; },
        [&] { s.txMode = full.txMode; },
        [&] { s.txEnabled = full.txEnabled; },
        [&] { s.transmitting = full.transmitting; },
        [&] { s.decoding = full.decoding; },
        [&] { s.rxDf = full.rxDf; },
        [&] { s.txDf = full.txDf; },
        [&] { s.deCall = full.deCall; },
        [&] { s.deGrid = full.deGrid; },
        [&] { s.dxGrid = full.dxGrid; },
        [&] { s.txWatchdog = full.txWatchdog; },
        [&] { s.subMode = full.subMode; },
        [&] { s.fastMode = full.fastMode; },
        [&] { s.specialOperationMode = full.specialOperationMode; },
        [&] { s.frequencyTolerance = full.frequencyTolerance; },
        [&] { s.trPeriod = full.trPeriod; },
        [&] { s.configurationName = full.configurationName; },
        [&] { s.txMessage = full.txMessage; },
    };
    // A field added to Status::kFields without an entry here stops the build, instead of letting
    // the loop below run past the end of the table.
    static_assert(std::size(copy) == Status::kFields);
    for (int i = 0; i < n; ++i) copy[i]();
    return s;
}

// The name becomes part of the GoogleTest test name, so it has to be unique and may hold only
// letters, digits and underscores. The expected result is either a whole Message or the ReadError.
struct ReadCase {
    const char* name;
    std::string datagram;
    ReadResult expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReadCase; a failure then shows the case's name and not its raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

// Wraps a body in what most cases share, sender WSJT-X and schema 3. Passing std::nullopt as the
// id stands for a null string on the wire.
Message WithBody(Body body, Utf8 id = "WSJT-X", std::uint32_t schema = 3) {
    return Message{schema, std::move(id), std::move(body)};
}

class Read : public ::testing::TestWithParam<ReadCase> {};

TEST_P(Read, GivesTheMessageOrWhyNot) { EXPECT_EQ(ReadDatagram(GetParam().datagram), GetParam().expected); }

// The cases fix where a short datagram is still a message: a heartbeat may lack its revision and a
// status all that follows the DX call, but a status without a DX call is Truncated. Schemas 0 and
// 1 are refused, while 2 and a later 7 are read. A length larger than the bytes left gives
// Truncated, even one as large as 0x7fffffff.
INSTANTIATE_TEST_SUITE_P(
    Datagrams, Read,
    ::testing::Values(
        ReadCase{"heartbeat", Bytes{}.header(0).str("WSJT-X").u32(3).str("2.6.1").str("b9cbc3").b,
                 WithBody(Heartbeat{3, 3, "2.6.1", "b9cbc3"})},
        ReadCase{"heartbeat_of_an_old_sender_without_revision", Bytes{}.header(0, 2).str("JTDX").u32(2).str("2.2").b,
                 WithBody(Heartbeat{2, 2, "2.2", std::nullopt}, "JTDX", 2)},
        ReadCase{"status", FullStatus("PA3XYZ"), WithBody(ExpectedStatus("PA3XYZ"))},
        ReadCase{"status_of_schema_2", Bytes{}.header(1, 2).str("WSJT-X").u64(7074000).str("FT8").str("PE1ALI").b,
                 [] {
                     Status s;
                     // The datagram ends behind the DX call, so three fields are counted and the
                     // others stay as a Status starts.
                     s.fields = 3;
                     s.dialFrequency = 7074000;
                     s.mode = "FT8";
                     s.dxCall = "PE1ALI";
                     return WithBody(s, "WSJT-X", 2);
                 }()},
        ReadCase{"a_later_schema_is_read_too", Bytes{}.header(1, 7).str("X").u64(0).str("").str("PA3XYZ").b,
                 [] {
                     Status s;
                     s.fields = 3;
                     // A string of length zero was sent, so the mode is empty and not absent.
                     s.mode = "";
                     s.dxCall = "PA3XYZ";
                     return WithBody(s, "X", 7);
                 }()},
        ReadCase{"status_with_a_null_dx_call", Bytes{}.header(1).str("WSJT-X").u64(0).null().null().b,
                 [] {
                     Status s;
                     // Null strings count as fields that were sent, though mode and dxCall keep
                     // their starting values.
                     s.fields = 3;
                     return WithBody(s);
                 }()},
        ReadCase{"status_with_an_empty_dx_call", Bytes{}.header(1).str("WSJT-X").u64(0).null().str("").b,
                 [] {
                     Status s;
                     s.fields = 3;
                     // Differs from the case above only in this: an empty DX call is a value, a
                     // null one is none.
                     s.dxCall = "";
                     return WithBody(s);
                 }()},
        ReadCase{"extra_fields_behind_the_last_are_left_alone", FullStatus("PA3XYZ") + Bytes{}.str("new").u32(7).b,
                 WithBody(ExpectedStatus("PA3XYZ"))},
        ReadCase{"qso_logged_with_its_fields_unread", Bytes{}.header(5).str("WSJT-X").raw(std::string(40, '\x01')).b,
                 WithBody(QsoLogged{})},
        ReadCase{"close", Bytes{}.header(6).str("JTDX").b, WithBody(Close{}, "JTDX")},
        ReadCase{"logged_adif", Bytes{}.header(12).str("WSJT-X").str("<call:6>PA3XYZ <eor>").b,
                 WithBody(LoggedAdif{1, "<call:6>PA3XYZ <eor>"})},
        ReadCase{"a_null_sender_id", Bytes{}.header(6).null().b, WithBody(Close{}, std::nullopt)},
        ReadCase{"decode_is_a_type_not_read", Bytes{}.header(2).str("WSJT-X").b, ReadError::UnknownType},
        ReadCase{"an_unknown_type", Bytes{}.header(99).str("WSJT-X").b, ReadError::UnknownType},
        ReadCase{"wrong_magic", Bytes{}.u32(0xadbccbdb).u32(3).u32(1).str("WSJT-X").b, ReadError::WrongMagic},
        ReadCase{"text_is_not_a_message", std::string("PA3XYZ PE1ALI JO22 and more"), ReadError::WrongMagic},
        ReadCase{"schema_1", Bytes{}.header(1, 1).str("WSJT-X").u64(0).str("").str("PA3XYZ").b, ReadError::OldSchema},
        ReadCase{"schema_0", Bytes{}.header(0, 0).str("WSJT-X").b, ReadError::OldSchema},
        ReadCase{"empty_datagram", std::string(), ReadError::Truncated},
        ReadCase{"header_only", Bytes{}.header(6).b, ReadError::Truncated},
        ReadCase{"status_ending_before_its_dx_call", Bytes{}.header(1).str("WSJT-X").u64(0).str("FT8").b,
                 ReadError::Truncated},
        ReadCase{"a_string_length_beyond_the_datagram",
                 Bytes{}.header(1).str("WSJT-X").u64(0).str("FT8").u32(0x7fffffff).raw("PA3XYZ").b,
                 ReadError::Truncated},
        ReadCase{"a_sender_id_length_beyond_the_datagram", Bytes{}.header(6).u32(7).raw("WSJT-X").b,
                 ReadError::Truncated}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// Cut at every byte: a datagram that ends inside a field is never read, so
// that no call sign is taken from a part of one; one that ends between two
// fields behind the DX call holds exactly the fields before the cut.
TEST(ReadCut, AStatusCutAtEveryByteGivesTruncatedOrTheWholeFieldsBeforeTheCut) {
    const std::string whole = FullStatus("PA3XYZ");
    std::vector<std::size_t> boundaries;  // lengths that end after a whole field
    for (int fields = Status::kLeastFields; fields <= Status::kFields; ++fields) {
        // The writer supplies the lengths; the Write test compares its full status with the bytes
        // written by hand in FullStatus, which keeps these boundaries honest.
        boundaries.push_back(WriteDatagram(WithBody(FirstFields(fields))).size());
    }
    int read = 0;
    for (std::size_t n = 0; n < whole.size(); ++n) {
        // The view copies nothing and points into whole, which outlives it.
        const ReadResult result = ReadDatagram(std::string_view(whole).substr(0, n));
        const auto* message = std::get_if<Message>(&result);
        const auto at = std::find(boundaries.begin(), boundaries.end(), n);
        if (at == boundaries.end()) {
            EXPECT_EQ(result, ReadResult(ReadError::Truncated)) << "cut after " << n << " bytes";
            continue;
        }
        // Fatal, because the lines below follow the pointer.
        ASSERT_NE(message, nullptr) << "cut after " << n << " bytes";
        // The boundaries were pushed from kLeastFields upwards, so the position in the vector plus
        // kLeastFields is the number of fields before the cut.
        const int fields = Status::kLeastFields + static_cast<int>(at - boundaries.begin());
        EXPECT_EQ(message->body, Body(FirstFields(fields))) << n;
        EXPECT_EQ(std::get<Status>(message->body).dxCall, "PA3XYZ");
        ++read;
    }
    EXPECT_EQ(read, Status::kFields - Status::kLeastFields);  // every boundary but the whole datagram
}

// What the writer writes, the reader reads back: also for senders that send
// fewer fields.
TEST(Write, EveryMessageAndEveryNumberOfFieldsReadsBack) {
    // The explicit length 20 (14 characters, the NUL, then 5) keeps the NUL inside the text; built
    // from the literal alone, the string would end after PA3XYZ. The pair of LoggedAdif bodies
    // with 1 and 0 covers a text that was sent and one that was left out.
    std::vector<Message> messages = {
        WithBody(Heartbeat{3, 3, "2.6.1", std::nullopt}), WithBody(QsoLogged{}), WithBody(Close{}, "JTDX", 2),
        WithBody(LoggedAdif{1, std::string("<call:6>PA3XYZ\0<eor>", 20)}), WithBody(LoggedAdif{0, std::nullopt})};
    for (int fields = Status::kLeastFields; fields <= Status::kFields; ++fields) {
        messages.push_back(WithBody(FirstFields(fields)));
    }
    for (const Message& message : messages) {
        EXPECT_EQ(ReadDatagram(WriteDatagram(message)), ReadResult(message)) << static_cast<int>(TypeOf(message.body));
    }
    // Reading back alone would also pass if reader and writer shared a mistake, such as two
    // swapped fields; the hand-written bytes rule that out.
    EXPECT_EQ(WriteDatagram(WithBody(ExpectedStatus("PA3XYZ"))), FullStatus("PA3XYZ"));
}

TEST(Sender, StatusesAreThoseOfTheProgramOnTwentyMetres) {
    Endpoint nowhere;
    UdpSender sender(nowhere);
    const Station station(sender, "WSJT-X");
    const ReadResult read = ReadDatagram(WriteDatagram(WithBody(station.StatusWith("PE1ALI"))));
    // Stops the test here on a ReadError, since the std::get below would throw.
    ASSERT_TRUE(std::holds_alternative<Message>(read));
    const auto& status = std::get<Status>(std::get<Message>(read).body);
    EXPECT_EQ(status.fields, Status::kFields);
    EXPECT_EQ(status.dxCall, "PE1ALI");
    EXPECT_EQ(status.mode, "FT8");
}

struct CleanCase {
    const char* name;
    std::string text;
    bool clean;
};

void PrintTo(const CleanCase& c, std::ostream* os) { *os << c.name; }

class Clean : public ::testing::TestWithParam<CleanCase> {};

TEST_P(Clean, IsValidUtf8WithoutControlCharacters) { EXPECT_EQ(IsCleanUtf8(GetParam().text), GetParam().clean); }

// Bytes may be well-formed and still not pass: c2 9b is valid UTF-8 but encodes a C1 control
// character. The overlong forms, the surrogate and the value just beyond 10FFFF have the right
// shape of lead and continuation bytes, so checking that shape alone would let them through. The
// NUL case gives its length, as the literal would otherwise end before it.
INSTANTIATE_TEST_SUITE_P(
    Texts, Clean,
    ::testing::Values(CleanCase{"empty", "", true}, CleanCase{"call_sign", "PA3XYZ/P", true},
                      CleanCase{"accents", "Jos\xc3\xa9 M\xc3\xbcller", true},
                      CleanCase{"four_bytes", "\xf0\x9f\x93\xbb", true},
                      CleanCase{"nul", std::string("PA\0", 3), false}, CleanCase{"escape", "PA3\x1b[2J", false},
                      CleanCase{"line_end", "PA3XYZ\n", false}, CleanCase{"del", "PA3\x7f", false},
                      CleanCase{"c1_control", "PA3\xc2\x9b", false}, CleanCase{"lone_continuation", "PA3\x80", false},
                      CleanCase{"windows_1252", "Jos\xe9", false}, CleanCase{"overlong_slash", "PA\xc0\xaf", false},
                      CleanCase{"overlong_three", "\xe0\x80\xaf", false}, CleanCase{"surrogate", "\xed\xa0\x80", false},
                      CleanCase{"beyond_10ffff", "\xf4\x90\x80\x80", false},
                      CleanCase{"cut_sequence", "PA3\xe2\x82", false}),
    [](const ::testing::TestParamInfo<CleanCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvex::follow
