// A sender of the digital-mode programs' UDP messages, for trying and
// testing the follower without a radio: it writes datagrams as WSJT-X and
// JTDX do, and can type a DX call key by key as an operator would.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "files/unique_fd.hpp"
#include "follow/udp_socket.hpp"
#include "follow/wsjtx_messages.hpp"

namespace korvex::follow {

// A UDP socket that sends to one endpoint (a multicast group through the
// loopback interface, where the programs send by default).
class UdpSender {
public:
    explicit UdpSender(const Endpoint& to);

    // Sends one datagram; throws FollowError when it cannot be sent.
    void send(const std::string& datagram);
    // A datagram sent back to this socket (a reply of the program it sends
    // to), waiting at most `wait`; nullopt when none came.
    std::optional<std::string> receive(std::chrono::milliseconds wait);

private:
    Endpoint to_;
    UniqueFd fd_;
};

// A date and time as Qt's data stream writes it, in UTC.
struct QtDateTime {
    std::int64_t julianDay = 2461410;       // 4 January 2027
    std::uint32_t milliseconds = 36902787;  // 10:15:02.787
};

// The fields of a QSO Logged message (type 5) as WSJT-X 2.6.1 sends them:
// an empty field is an empty string, the propagation mode null.
struct QsoLoggedFields {
    QtDateTime off;
    Utf8 dxCall = "PA3XYZ", dxGrid = "";
    std::uint64_t txFrequency = 14075500;
    Utf8 mode = "FT8", reportSent = "", reportReceived = "", txPower = "", comments = "", name = "";
    QtDateTime on;
    Utf8 operatorCall = "", myCall = "PA3ZZZ", myGrid = "JO22", exchangeSent = "", exchangeReceived = "";
    Utf8 propagationMode = std::nullopt;
};

// The datagram of a QSO Logged message, field for field as the programs
// write it.
std::string QsoLoggedDatagram(std::uint32_t schema, const Utf8& id, const QsoLoggedFields& fields);

// The ADIF text of a Logged ADIF message (type 12) as WSJT-X 2.6.1 writes
// it for a contact: its small header, then one record without NAME.
std::string LoggedAdifText(const QsoLoggedFields& fields);

// One digital-mode program, by its id, sending its messages.
class Station {
public:
    explicit Station(UdpSender& sender, std::string id = "WSJT-X", std::uint32_t schema = 3);

    void heartbeat();
    // The burst of a program starting up: Status messages with a null DX call.
    void startUp(int statuses = 3);
    // One Status with this DX call (nullopt: the null string), the rest of
    // the state as a program on 20 m FT8 has it.
    void status(const Utf8& dxCall);
    // The DX call typed key by key over the one before (its text selected
    // first, so the first key replaces it): one Status per key, keyDelay
    // between them.
    void typeDxCall(const std::string& dxCall, std::chrono::milliseconds keyDelay);
    void close();
    // Logs a contact as OK in WSJT-X's Log QSO dialog does: QSO Logged,
    // then Logged ADIF.
    void logContact(const QsoLoggedFields& fields);
    void qsoLogged(const QsoLoggedFields& fields);
    void loggedAdif(const std::string& adif);

    // The Status that Status(dxCall) sends.
    follow::Status statusWith(const Utf8& dxCall) const;

private:
    void send(Body body);

    UdpSender& sender_;
    std::string id_;
    std::uint32_t schema_;
};

}  // namespace korvex::follow
