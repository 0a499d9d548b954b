// The UDP messages of the digital-mode programs (WSJT-X, JTDX): one reader
// and one writer, each a pure function of bytes.
//
// A datagram is big-endian: the magic number 0xadbccbda, a schema number (2
// and 3 are seen, any from 2 on is read), the message type, then the
// message's fields as Qt's data stream writes them. A utf8 string is a
// 32-bit byte length and that many bytes, 0xffffffff being the null string
// (which is not the empty one); integers are big-endian; a bool is one
// byte. Every message begins with the sender's id.
//
// Older senders leave fields off the end of a message and newer ones add
// fields behind the last one read here: a message that ends between two
// fields holds the fields before that point, and bytes behind the last field
// read are left alone. A message that ends inside a field is truncated and
// not read at all, so that no cut-off value (the first letters of a call
// sign) is ever taken for a whole one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace korvex::follow {

inline constexpr std::uint32_t kMagic = 0xadbccbda;
inline constexpr std::uint32_t kLowestSchema = 2;

enum class MessageType : std::uint32_t {
    Heartbeat = 0,
    Status = 1,
    QsoLogged = 5,
    Close = 6,
    LoggedAdif = 12,
};

// A utf8 string of a message: its bytes as sent (not checked here), or
// nullopt for the null string.
using Utf8 = std::optional<std::string>;

// Type 0: the sender is alive (sent every 15 s).
struct Heartbeat {
    static constexpr int kFields = 3;
    int fields = kFields;  // how many of the fields below the message held
    std::uint32_t maximumSchema = 0;
    Utf8 version, revision;
    friend bool operator==(const Heartbeat&, const Heartbeat&) = default;
};

// Type 1: the sender's state, sent on every change of it (the DX call among
// them) and not again while it stands.
struct Status {
    static constexpr int kFields = 21;
    // The fields up to the DX call make a Status that can be followed; one
    // that ends before it is not read.
    static constexpr int kLeastFields = 3;
    int fields = kFields;
    std::uint64_t dialFrequency = 0;
    Utf8 mode, dxCall, report, txMode;
    bool txEnabled = false, transmitting = false, decoding = false;
    std::uint32_t rxDf = 0, txDf = 0;
    Utf8 deCall, deGrid, dxGrid;
    bool txWatchdog = false;
    Utf8 subMode;
    bool fastMode = false;
    std::uint8_t specialOperationMode = 0;
    std::uint32_t frequencyTolerance = 0, trPeriod = 0;
    Utf8 configurationName, txMessage;
    friend bool operator==(const Status&, const Status&) = default;
};

// Type 5: a contact was logged. Its fields are not read.
struct QsoLogged {
    friend bool operator==(const QsoLogged&, const QsoLogged&) = default;
};

// Type 6: the sender closes.
struct Close {
    friend bool operator==(const Close&, const Close&) = default;
};

// Type 12: a contact was logged, as an ADIF record.
struct LoggedAdif {
    static constexpr int kFields = 1;
    int fields = kFields;
    Utf8 adif;
    friend bool operator==(const LoggedAdif&, const LoggedAdif&) = default;
};

using Body = std::variant<Heartbeat, Status, QsoLogged, Close, LoggedAdif>;

struct Message {
    std::uint32_t schema = 3;
    Utf8 id;  // the sender's id: "WSJT-X", "JTDX", "WSJT-X - IC7300", ...
    Body body;
    friend bool operator==(const Message&, const Message&) = default;
};

MessageType TypeOf(const Body& body);

// Why a datagram was not read.
enum class ReadError {
    Truncated,    // ends inside a field, before the sender's id, or a Status before its DX call
    WrongMagic,   // not a message of these programs
    OldSchema,    // schema 0 or 1
    UnknownType,  // a type not read here (decodes, replies, ...)
};

using ReadResult = std::variant<Message, ReadError>;

ReadResult ReadDatagram(std::string_view datagram);

// The datagram of a message, each body writing its first `fields` fields.
std::string WriteDatagram(const Message& message);

// Whether text is valid UTF-8 (no overlong forms, surrogates or code points
// above U+10FFFF) without control characters (C0, DEL, C1).
bool IsCleanUtf8(std::string_view text);

}  // namespace korvex::follow
