#include "follow/logged_datagrams.hpp"

#include <sstream>

#include "logbook/adif.hpp"

namespace korvex::follow {

namespace {

constexpr std::uint32_t kNullLength = 0xffffffff;

// Time specs of Qt's stream of a date and time.
constexpr std::uint8_t kOffsetFromUtc = 2;
constexpr std::uint8_t kTimeZone = 3;

// Reads the fields of a datagram one after the other, keeping the place.
class Cursor {
public:
    explicit Cursor(std::string_view data) : data_(data) {}

    bool number(std::uint64_t& value, std::size_t bytes) {
        if (data_.size() - pos_ < bytes) return false;
        value = 0;
        for (std::size_t i = 0; i < bytes; ++i) value = (value << 8) | static_cast<unsigned char>(data_[pos_ + i]);
        pos_ += bytes;
        return true;
    }
    bool skip(std::size_t bytes) {
        std::uint64_t ignored = 0;
        return number(ignored, bytes);
    }
    bool utf8(Utf8& value) {
        std::uint64_t length = 0;
        if (!number(length, 4)) return false;
        if (length == kNullLength) {
            value.reset();
            return true;
        }
        if (data_.size() - pos_ < length) return false;
        value.emplace(data_.substr(pos_, length));
        pos_ += length;
        return true;
    }
    bool utf8() {
        Utf8 ignored;
        return utf8(ignored);
    }
    // A date and time as Qt's data stream writes it: the Julian day
    // (qint64), the milliseconds of the day (quint32) and the time spec
    // (quint8), with the offset (qint32) for an offset from UTC. A time
    // zone of its own is not read.
    bool dateTime() {
        std::uint64_t spec = 0;
        if (!skip(8) || !skip(4) || !number(spec, 1)) return false;
        if (spec == kOffsetFromUtc) return skip(4);
        return spec != kTimeZone;
    }
    std::size_t pos() const { return pos_; }

private:
    std::string_view data_;
    std::size_t pos_ = 0;
};

struct Header {
    std::uint32_t schema = 0;
    std::uint32_t type = 0;
    Utf8 id;
};

std::optional<Header> ReadHeader(Cursor& c) {
    std::uint64_t magic = 0, schema = 0, type = 0;
    Header header;
    if (!c.number(magic, 4) || magic != kMagic || !c.number(schema, 4) || schema < kLowestSchema ||
        !c.number(type, 4) || !c.utf8(header.id)) {
        return std::nullopt;
    }
    header.schema = static_cast<std::uint32_t>(schema);
    header.type = static_cast<std::uint32_t>(type);
    return header;
}

// Type 5 up to its Name: the time the contact ended, DX call, DX grid, Tx
// frequency, mode, the two reports, Tx power and comments.
bool ReadToName(Cursor& c, LoggedDatagram& logged) {
    Utf8 dxCall;
    if (!c.dateTime() || !c.utf8(dxCall) || !c.utf8() || !c.skip(8)) return false;
    for (int field = 0; field < 5; ++field) {
        if (!c.utf8()) return false;
    }
    logged.dxCall = dxCall.value_or("");
    logged.fieldBegins = c.pos();
    if (!c.utf8(logged.value)) return false;
    logged.fieldEnds = c.pos();
    return true;
}

bool ReadAdif(Cursor& c, LoggedDatagram& logged) {
    logged.fieldBegins = c.pos();
    if (!c.utf8(logged.value) || !logged.value) return false;
    logged.fieldEnds = c.pos();
    std::istringstream in(*logged.value);
    logbook::adif::Reader reader(in);
    logbook::adif::Record record;
    if (!reader.next(record) || !record.error.empty()) return false;
    const logbook::adif::Field* call = record.find("CALL");
    if (call == nullptr) return false;
    logged.dxCall = call->value;
    return true;
}

void AppendLength(std::string& out, std::uint32_t length) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((length >> shift) & 0xff);
}

}  // namespace

std::optional<LoggedDatagram> ReadLoggedDatagram(std::string_view datagram) {
    Cursor c(datagram);
    const std::optional<Header> header = ReadHeader(c);
    if (!header) return std::nullopt;
    LoggedDatagram logged;
    logged.schema = header->schema;
    logged.senderId = header->id.value_or("");
    logged.type = static_cast<MessageType>(header->type);
    if (logged.type == MessageType::QsoLogged) {
        if (!ReadToName(c, logged)) return std::nullopt;
    } else if (logged.type == MessageType::LoggedAdif) {
        if (!ReadAdif(c, logged)) return std::nullopt;
    } else {
        return std::nullopt;
    }
    return logged;
}

std::string WithValue(std::string_view datagram, const LoggedDatagram& logged, const Utf8& value) {
    std::string out(datagram.substr(0, logged.fieldBegins));
    AppendLength(out, value ? static_cast<std::uint32_t>(value->size()) : kNullLength);
    if (value) out += *value;
    out += datagram.substr(logged.fieldEnds);
    return out;
}

std::optional<Utf8> ReadSenderId(std::string_view datagram) {
    Cursor c(datagram);
    const std::optional<Header> header = ReadHeader(c);
    if (!header) return std::nullopt;
    return header->id;
}

}  // namespace korvex::follow
