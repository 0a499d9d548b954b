/*
 * Translates between datagrams and message structs. ReadDatagram checks the header and lets the
 * type decide which body follows the sender's id; WriteDatagram puts out the same parts in the
 * same order. The field lists are templates run by either FieldReader or FieldWriter, so one order
 * serves both directions. Both return false when no further field is to be handled, which ends the
 * && chain, and a body's field count carries the length of the message from reading to writing.
 */
#include "follow/wsjtx_messages.hpp"

#include <type_traits>

#include "codec/windows1252.hpp"

namespace korvex::follow {

namespace {

constexpr std::uint32_t kNullLength = 0xffffffff;

// Reads fields one after the other. A field read whole counts; the end of
// the datagram between two fields ends the message there; the end inside a
// field marks it truncated.
class FieldReader {
public:
    explicit FieldReader(std::string_view data) : data_(data) {}

    template <class T>
    bool operator()(T& value) {
        // Once ended the reader stays ended, so a later call cannot start in the middle of a
        // field.
        if (ended_) return false;
        // Tested before reading, so that an end between two fields is not taken for a cut-off one.
        if (pos_ == data_.size()) {
            ended_ = true;
            return false;
        }
        if (!read(value)) {
            ended_ = truncated_ = true;
            return false;
        }
        ++count_;
        return true;
    }

    int count() const { return count_; }
    bool truncated() const { return truncated_; }

private:
    bool take(std::size_t n, std::string_view& bytes) {
        // pos_ never passes the size, so the subtraction cannot wrap, while pos_ + n could where
        // size_t has 32 bits.
        if (data_.size() - pos_ < n) return false;
        bytes = data_.substr(pos_, n);
        pos_ += n;
        return true;
    }

    template <class T>
    bool read(T& value) {
        if constexpr (std::is_same_v<T, Utf8>) {
            // The bytes 00 00 00 02 50 41 give length 2 and the text "PA"; length 0 gives an empty
            // string, not the null one.
            std::uint32_t length = 0;
            if (!read(length)) return false;
            if (length == kNullLength) {
                value.reset();
                return true;
            }
            std::string_view bytes;
            if (!take(length, bytes)) return false;  // a length beyond the datagram
            // The string is built after the length has been checked against the datagram, so a
            // huge length allocates nothing.
            value.emplace(bytes);
            return true;
        } else if constexpr (std::is_same_v<T, bool>) {
            std::uint8_t byte = 0;
            if (!read(byte)) return false;
            // Any byte but 0 is true. The writer puts out 1, so a 2 read here is not written back
            // as 2.
            value = byte != 0;
            return true;
        } else {
            std::string_view bytes;
            if (!take(sizeof(T), bytes)) return false;
            T number = 0;
            // The first byte ends up highest: 00 00 08 bd gives 8 * 256 + 189 = 2237. Without the
            // cast to unsigned char a byte from 0x80 up could be sign-extended over the bits
            // already read.
            for (const char c : bytes) number = static_cast<T>((number << 8) | static_cast<unsigned char>(c));
            value = number;
            return true;
        }
    }

    std::string_view data_;
    std::size_t pos_ = 0;
    int count_ = 0;
    bool ended_ = false;
    bool truncated_ = false;
};

// Writes fields one after the other, as many as the message says it holds.
class FieldWriter {
public:
    explicit FieldWriter(int fields) : fields_(fields) {}

    template <class T>
    bool operator()(const T& value) {
        // The limit is the body's own count: with 3, a Status ends behind its DX call.
        if (count_ >= fields_) return false;
        write(value);
        ++count_;
        return true;
    }

    std::string& bytes() { return bytes_; }

    // Writes without counting, so the length in front of a string does not use up one of the
    // message's fields.
    template <class T>
    void write(const T& value) {
        if constexpr (std::is_same_v<T, Utf8>) {
            if (!value) {
                write(kNullLength);
                return;
            }
            write(static_cast<std::uint32_t>(value->size()));
            bytes_ += *value;
        } else if constexpr (std::is_same_v<T, bool>) {
            bytes_ += static_cast<char>(value ? 1 : 0);
        } else {
            // Highest byte first: for 32 bits the shifts are 24, 16, 8 and 0.
            for (int shift = static_cast<int>(sizeof(T) * 8) - 8; shift >= 0; shift -= 8) {
                bytes_ += static_cast<char>((value >> shift) & 0xff);
            }
        }
    }

private:
    int fields_;
    int count_ = 0;
    std::string bytes_;
};

// The fields of each body, in the order they are sent: one list for the
// reader and the writer.
template <class Io, class H>
void HeartbeatFields(Io& io, H& h) {
    io(h.maximumSchema) && io(h.version) && io(h.revision);
}

template <class Io, class S>
void StatusFields(Io& io, S& s) {
    // dxCall is the third field, which Status::kLeastFields relies on. Changing the order here
    // changes the datagram in both directions. A field added at the end needs kFields raised too,
    // or a Status with the default count is written without it.
    io(s.dialFrequency) && io(s.mode) && io(s.dxCall) && io(s.report) && io(s.txMode) && io(s.txEnabled) &&
        io(s.transmitting) && io(s.decoding) && io(s.rxDf) && io(s.txDf) && io(s.deCall) && io(s.deGrid) &&
        io(s.dxGrid) && io(s.txWatchdog) && io(s.subMode) && io(s.fastMode) && io(s.specialOperationMode) &&
        io(s.frequencyTolerance) && io(s.trPeriod) && io(s.configurationName) && io(s.txMessage);
}

template <class Io, class L>
void LoggedAdifFields(Io& io, L& l) {
    io(l.adif);
}

// Reads a body's fields; nullopt when one of them is cut off or fewer than
// `least` are there.
template <class B, class Fields>
std::optional<Body> ReadBody(FieldReader& reader, int least, Fields fields) {
    B body;
    // The same reader has already counted magic, schema, type and id, so this is 4. A Status that
    // ends behind its DX call brings the count to 7, and 7 - 4 = 3 is just enough.
    const int before = reader.count();
    fields(reader, body);
    body.fields = reader.count() - before;
    if (reader.truncated() || body.fields < least) return std::nullopt;
    return body;
}

}  // namespace

// There is no catch-all, so a new alternative in Body does not compile until it gets its number
// here.
MessageType TypeOf(const Body& body) {
    struct {
        MessageType operator()(const Heartbeat&) const { return MessageType::Heartbeat; }
        MessageType operator()(const Status&) const { return MessageType::Status; }
        MessageType operator()(const QsoLogged&) const { return MessageType::QsoLogged; }
        MessageType operator()(const Close&) const { return MessageType::Close; }
        MessageType operator()(const LoggedAdif&) const { return MessageType::LoggedAdif; }
    } type;
    return std::visit(type, body);
}

ReadResult ReadDatagram(std::string_view datagram) {
    FieldReader reader(datagram);
    std::uint32_t magic = 0, schema = 0, type = 0;
    if (!reader(magic)) return ReadError::Truncated;
    // Judged before more is read, so a short datagram with another magic number is reported as
    // WrongMagic and not as Truncated.
    if (magic != kMagic) return ReadError::WrongMagic;
    if (!reader(schema) || !reader(type)) return ReadError::Truncated;
    if (schema < kLowestSchema) return ReadError::OldSchema;

    Message message;
    message.schema = schema;
    std::optional<Body> body;
    // A null id counts as read; this fails when the id is absent or cut off.
    const auto id = [&] { return reader(message.id); };
    // The enum has a fixed underlying type, so casting a number it does not name is well defined
    // and lands in default, before any id is read.
    switch (static_cast<MessageType>(type)) {
        case MessageType::Heartbeat:
            if (!id()) return ReadError::Truncated;
            body = ReadBody<Heartbeat>(reader, 0, [](FieldReader& r, Heartbeat& h) { HeartbeatFields(r, h); });
            break;
        case MessageType::Status:
            if (!id()) return ReadError::Truncated;
            body =
                ReadBody<Status>(reader, Status::kLeastFields, [](FieldReader& r, Status& s) { StatusFields(r, s); });
            break;
        case MessageType::QsoLogged:
            if (!id()) return ReadError::Truncated;
            // What follows the id is left unread, and WriteDatagram puts out nothing behind the id
            // for this body.
            body = QsoLogged{};
            break;
        case MessageType::Close:
            if (!id()) return ReadError::Truncated;
            body = Close{};
            break;
        case MessageType::LoggedAdif:
            if (!id()) return ReadError::Truncated;
            body = ReadBody<LoggedAdif>(reader, 0, [](FieldReader& r, LoggedAdif& l) { LoggedAdifFields(r, l); });
            break;
        default:
            return ReadError::UnknownType;
    }
    // Empty when ReadBody met a cut-off field or too few of them.
    if (!body) return ReadError::Truncated;
    message.body = std::move(*body);
    return message;
}

std::string WriteDatagram(const Message& message) {
    // The header goes through write, which ignores the limit; the call operator would refuse every
    // field at 0.
    FieldWriter header(0);
    header.write(kMagic);
    header.write(message.schema);
    // Taken from the body held, so the type number and the fields behind it cannot disagree.
    header.write(static_cast<std::uint32_t>(TypeOf(message.body)));
    header.write(message.id);
    struct {
        std::string operator()(const Heartbeat& h) const {
            FieldWriter w(h.fields);
            HeartbeatFields(w, h);
            return std::move(w.bytes());
        }
        std::string operator()(const Status& s) const {
            // Values in fields beyond this count are not sent, even when they are set.
            FieldWriter w(s.fields);
            StatusFields(w, s);
            return std::move(w.bytes());
        }
        std::string operator()(const QsoLogged&) const { return {}; }
        std::string operator()(const Close&) const { return {}; }
        std::string operator()(const LoggedAdif& l) const {
            FieldWriter w(l.fields);
            LoggedAdifFields(w, l);
            return std::move(w.bytes());
        }
    } fields;
    return header.bytes() + std::visit(fields, message.body);
}

bool IsCleanUtf8(std::string_view text) {
    char32_t c = 0;
    for (std::size_t i = 0; i < text.size();) {
        // Length 0 returns at once, so each further round moves i on and the loop ends. Empty text
        // passes.
        const std::size_t length = Utf8SequenceAt(text, i, c);
        if (length == 0 || IsControlCharacter(c)) return false;
        i += length;
    }
    return true;
}

}  // namespace korvex::follow
