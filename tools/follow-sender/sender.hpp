// A sender of the digital-mode programs' UDP messages, for trying and
// testing the follower without a radio: it writes datagrams as WSJT-X and
// JTDX do, and can type a DX call key by key as an operator would.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "follow/udp_socket.hpp"
#include "follow/wsjtx_messages.hpp"

namespace korvex::follow {

// A UDP socket that sends to one endpoint (a multicast group through the
// loopback interface, where the programs send by default).
class UdpSender {
public:
    explicit UdpSender(const Endpoint& to);
    ~UdpSender();
    UdpSender(const UdpSender&) = delete;
    UdpSender& operator=(const UdpSender&) = delete;

    // Sends one datagram; throws FollowError when it cannot be sent.
    void Send(const std::string& datagram);

private:
    Endpoint to_;
    int fd_ = -1;
};

// One digital-mode program, by its id, sending its messages.
class Station {
public:
    explicit Station(UdpSender& sender, std::string id = "WSJT-X", std::uint32_t schema = 3);

    void Heartbeat();
    // The burst of a program starting up: Status messages with a null DX call.
    void StartUp(int statuses = 3);
    // One Status with this DX call (nullopt: the null string), the rest of
    // the state as a program on 20 m FT8 has it.
    void Status(const Utf8& dxCall);
    // The DX call typed key by key over the one before (its text selected
    // first, so the first key replaces it): one Status per key, keyDelay
    // between them.
    void TypeDxCall(const std::string& dxCall, std::chrono::milliseconds keyDelay);
    void Close();

    // The Status that Status(dxCall) sends.
    follow::Status StatusWith(const Utf8& dxCall) const;

private:
    void Send(Body body);

    UdpSender& sender_;
    std::string id_;
    std::uint32_t schema_;
};

}  // namespace korvex::follow
