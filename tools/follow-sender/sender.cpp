/*
 * Builds the messages of a digital-mode program and sends them as UDP datagrams over IPv4. Station
 * holds the id and schema and turns each action into a message; most go through WriteDatagram,
 * while QSO Logged is encoded here field by field with Bytes. Both routes end in UdpSender::send,
 * which throws FollowError when the system refuses a datagram. Replies are read from the same
 * socket with UdpSender::receive. A logged contact goes out twice, in binary form and as ADIF
 * text, both made from the same QsoLoggedFields.
 */
#include "tools/follow-sender/sender.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

namespace korvex::follow {

// The socket is not bound here: the system gives it a port at the first send, and receive gets
// what is sent back to that port. Call receive only after something has been sent.
UdpSender::UdpSender(const Endpoint& to) : to_(to), fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    if (!fd_) throw FollowError(std::string("kan geen UDP-socket openen: ") + std::strerror(errno));
    if (to_.multicast()) {
        in_addr loopback{};
        // The option expects network byte order, hence htonl. Without a chosen interface the
        // system would pick one from its routes.
        loopback.s_addr = htonl(Endpoint::kLoopback);
        setsockopt(fd_.get(), IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof loopback);
        // Loopback delivery hands a copy to listeners on this machine. With the time to live of 0
        // below, those copies are the only ones delivered.
        const unsigned char on = 1;
        setsockopt(fd_.get(), IPPROTO_IP, IP_MULTICAST_LOOP, &on, sizeof on);
        // A time to live of 0 keeps the datagrams on this machine, whatever
        // interface the system would take: the listeners are all here.
        const unsigned char thisMachine = 0;
        setsockopt(fd_.get(), IPPROTO_IP, IP_MULTICAST_TTL, &thisMachine, sizeof thisMachine);
    }
}

void UdpSender::send(const std::string& datagram) {
    const sockaddr_in address = SocketAddress(to_);
    if (sendto(fd_.get(), datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&address),
               sizeof address) < 0) {
        throw FollowError("kan niet versturen naar " + to_.text() + ": " + std::strerror(errno));
    }
}

// Returns one datagram, or nothing after a timeout or an error; the caller cannot tell these two
// apart. An empty datagram gives an empty string, which still counts as received.
std::optional<std::string> UdpSender::receive(std::chrono::milliseconds wait) {
    pollfd ready{fd_.get(), POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(wait.count())) <= 0) return std::nullopt;
    // Larger than any UDP payload over IPv4 (65507 bytes), so recv never cuts a datagram short.
    std::string datagram(65536, '\0');
    // poll can report a datagram that the system then drops, for example on a bad checksum.
    // Without MSG_DONTWAIT, recv would then block past the given wait.
    const ssize_t n = recv(fd_.get(), datagram.data(), datagram.size(), MSG_DONTWAIT);
    if (n < 0) return std::nullopt;
    datagram.resize(static_cast<std::size_t>(n));
    return datagram;
}

namespace {

// Appends values to text in the order of the calls; each method returns the object so that calls
// can be chained.
class Bytes {
public:
    template <class T>
    Bytes& number(T value) {
        // Writes the highest byte first, and the type of the argument sets the width: a
        // std::uint32_t 12 becomes 00 00 00 0c. Callers must therefore pass exactly the type the
        // format asks for.
        for (int shift = static_cast<int>(sizeof(T) * 8) - 8; shift >= 0; shift -= 8) {
            text += static_cast<char>((static_cast<std::uint64_t>(value) >> shift) & 0xff);
        }
        return *this;
    }
    // Null and empty stay distinct: null is the length ffffffff without bytes, empty is the length
    // 0.
    Bytes& utf8(const Utf8& value) {
        if (!value) return number(std::uint32_t{0xffffffff});
        number(static_cast<std::uint32_t>(value->size()));
        text += *value;
        return *this;
    }
    Bytes& dateTime(const QtDateTime& at) {
        return number(at.julianDay).number(at.milliseconds).number(std::uint8_t{1});  // 1: UTC
    }
    std::string text;
};

// "20270102" and "101502" of a date and time.
std::string AdifDate(const QtDateTime& at) {
    // The civil date of a Julian day (Richards' algorithm).
    const std::int64_t f = at.julianDay + 1401 + (((4 * at.julianDay + 274277) / 146097) * 3) / 4 - 38;
    // Julian day 2461408 gives f = 2462822, e = 9851291 and h = 1537, hence day 2, month 1, year
    // 2027. The count starts its years in March, so January and February get one year added by (14
    // - month) / 12.
    const std::int64_t e = 4 * f + 3, h = 5 * ((e % 1461) / 4) + 2;
    const std::int64_t day = (h % 153) / 5 + 1, month = (h / 153 + 2) % 12 + 1;
    const std::int64_t year = e / 1461 - 4716 + (14 - month) / 12;
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", static_cast<int>(year), static_cast<int>(month),
                  static_cast<int>(day));
    return text;
}

std::string AdifTime(const QtDateTime& at) {
    // Milliseconds count from midnight and the fraction is dropped: 36902000 gives 36902 seconds,
    // written as "101502".
    const unsigned seconds = at.milliseconds / 1000;
    char text[16];
    std::snprintf(text, sizeof text, "%02u%02u%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

// "call" with "PA0KVX" gives "<call:6>PA0KVX ". The length counts bytes, not characters, and
// leaves out the closing space.
std::string AdifField(const char* name, const std::string& value) {
    return "<" + std::string(name) + ":" + std::to_string(value.size()) + ">" + value + " ";
}

}  // namespace

// The fields carry no names or tags, so a reader knows them by position alone. Keep this order,
// with the end time first and the start time after the name.
std::string QsoLoggedDatagram(std::uint32_t schema, const Utf8& id, const QsoLoggedFields& q) {
    Bytes b;
    b.number(kMagic).number(schema).number(static_cast<std::uint32_t>(MessageType::QsoLogged)).utf8(id);
    b.dateTime(q.off).utf8(q.dxCall).utf8(q.dxGrid).number(q.txFrequency).utf8(q.mode).utf8(q.reportSent);
    b.utf8(q.reportReceived).utf8(q.txPower).utf8(q.comments).utf8(q.name).dateTime(q.on).utf8(q.operatorCall);
    b.utf8(q.myCall).utf8(q.myGrid).utf8(q.exchangeSent).utf8(q.exchangeReceived).utf8(q.propagationMode);
    return b.text;
}

std::string LoggedAdifText(const QsoLoggedFields& q) {
    char frequency[32];
    // Hertz to megahertz with six decimals, so no hertz is lost: 14074000 becomes "14.074000".
    std::snprintf(frequency, sizeof frequency, "%.6f", static_cast<double>(q.txFrequency) / 1e6);
    std::string record = AdifField("call", q.dxCall.value_or("")) + AdifField("gridsquare", q.dxGrid.value_or("")) +
                         AdifField("mode", q.mode.value_or("")) + AdifField("rst_sent", q.reportSent.value_or("")) +
                         AdifField("rst_rcvd", q.reportReceived.value_or("")) + AdifField("qso_date", AdifDate(q.on)) +
                         AdifField("time_on", AdifTime(q.on)) + AdifField("qso_date_off", AdifDate(q.off)) +
                         AdifField("time_off", AdifTime(q.off)) + AdifField("band", "20m") +
                         AdifField("freq", frequency) + AdifField("station_callsign", q.myCall.value_or("")) +
                         AdifField("my_gridsquare", q.myGrid.value_or(""));
    if (q.name && !q.name->empty()) record += AdifField("name", *q.name);
    // The lengths 5 and 6 are counted by hand and must change along with the texts after them.
    return "\n<adif_ver:5>3.1.0\n<programid:6>WSJT-X\n<EOH>\n" + record + "<EOR>";
}

Station::Station(UdpSender& sender, std::string id, std::uint32_t schema)
    : sender_(sender), id_(std::move(id)), schema_(schema) {}

void Station::send(Body body) { sender_.send(WriteDatagram(Message{schema_, id_, std::move(body)})); }

void Station::heartbeat() { send(follow::Heartbeat{follow::Heartbeat::kFields, 3, "2.6.1", "b9cbc3"}); }

// Each status has a null DX call, so nothing seems typed yet; a count of 0 or less sends nothing.
void Station::startUp(int statuses) {
    for (int i = 0; i < statuses; ++i) status(std::nullopt);
}

// Only the DX call varies, so successive statuses differ in nothing but what was typed.
follow::Status Station::statusWith(const Utf8& dxCall) const {
    follow::Status s;
    s.dialFrequency = 14074000;
    s.mode = "FT8";
    s.dxCall = dxCall;
    s.report = "-10";
    s.txMode = "FT8";
    s.txEnabled = false;
    s.decoding = true;
    s.rxDf = 1500;
    s.txDf = 1500;
    s.deCall = "PA0KVX";
    s.deGrid = "JO22";
    s.dxGrid = "";
    s.subMode = "";
    s.frequencyTolerance = 0xffffffff;
    s.trPeriod = 0xffffffff;
    s.configurationName = "Default";
    s.txMessage = "";
    return s;
}

void Station::status(const Utf8& dxCall) { send(statusWith(dxCall)); }

// "PA0" sends "P", "PA" and "PA0", with a pause between keys but none before the first or after
// the last. An empty call sends nothing.
void Station::typeDxCall(const std::string& dxCall, std::chrono::milliseconds keyDelay) {
    for (std::size_t n = 1; n <= dxCall.size(); ++n) {
        if (n > 1) std::this_thread::sleep_for(keyDelay);
        status(dxCall.substr(0, n));
    }
}

void Station::close() { send(follow::Close{}); }

// The datagram is already complete with its header, so it goes directly to the sender and not
// through Station::send.
void Station::qsoLogged(const QsoLoggedFields& fields) { sender_.send(QsoLoggedDatagram(schema_, id_, fields)); }

void Station::loggedAdif(const std::string& adif) { send(follow::LoggedAdif{follow::LoggedAdif::kFields, adif}); }

// If the first send throws, the ADIF message is not sent.
void Station::logContact(const QsoLoggedFields& fields) {
    qsoLogged(fields);
    loggedAdif(LoggedAdifText(fields));
}

}  // namespace korvex::follow
