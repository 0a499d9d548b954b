/*
 * Turns the steps of a simulated operator into messages and sends each as one UDP datagram.
 * Station's public steps build a message body, its Send adds the schema number and id and encodes
 * the whole, and UdpSender passes the bytes to its socket. Everything runs on the caller's thread,
 * pauses between keys included, and a failed send surfaces there as FollowError.
 */
#include "tools/follow-sender/sender.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace korvex::follow {

UdpSender::UdpSender(const Endpoint& to) : to_(to) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Throwing here leaves the object unconstructed, so the destructor never closes a negative
    // descriptor.
    if (fd_ < 0) throw FollowError(std::string("kan geen UDP-socket openen: ") + std::strerror(errno));
    if (to_.multicast()) {
        in_addr loopback{};
        // The endpoint's address and port are in host order, hence htonl here and in Send.
        loopback.s_addr = htonl(Endpoint::kLoopback);
        setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof loopback);
        // Lets group members on this same machine receive the datagrams.
        const unsigned char on = 1;
        setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_LOOP, &on, sizeof on);
    }
}

UdpSender::~UdpSender() { close(fd_); }

void UdpSender::Send(const std::string& datagram) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(to_.port);
    address.sin_addr.s_addr = htonl(to_.address);
    if (sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&address), sizeof address) <
        0) {
        throw FollowError("kan niet versturen naar " + to_.text() + ": " + std::strerror(errno));
    }
}

Station::Station(UdpSender& sender, std::string id, std::uint32_t schema)
    : sender_(sender), id_(std::move(id)), schema_(schema) {}

void Station::Send(Body body) { sender_.Send(WriteDatagram(Message{schema_, id_, std::move(body)})); }

void Station::Heartbeat() { Send(follow::Heartbeat{follow::Heartbeat::kFields, 3, "2.6.1", "b9cbc3"}); }

// These statuses carry nullopt as DX call, not an empty string; zero or fewer sends none.
void Station::StartUp(int statuses) {
    for (int i = 0; i < statuses; ++i) Status(std::nullopt);
}

follow::Status Station::StatusWith(const Utf8& dxCall) const {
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

void Station::Status(const Utf8& dxCall) { Send(StatusWith(dxCall)); }

// Sends growing prefixes: "PA0" gives "P", "PA", "PA0", with a pause before all but the first. An
// empty call sends nothing.
void Station::TypeDxCall(const std::string& dxCall, std::chrono::milliseconds keyDelay) {
    for (std::size_t n = 1; n <= dxCall.size(); ++n) {
        if (n > 1) std::this_thread::sleep_for(keyDelay);
        Status(dxCall.substr(0, n));
    }
}

void Station::Close() { Send(follow::Close{}); }

}  // namespace korvex::follow
