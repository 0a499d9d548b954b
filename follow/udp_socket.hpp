// The address the follower listens on, and its socket.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "files/unique_fd.hpp"

namespace korvex::follow {

// An IPv4 address and a UDP port; for a multicast group the network
// interface it is joined on.
struct Endpoint {
    static constexpr std::uint32_t kLoopback = 0x7f000001;  // 127.0.0.1
    static constexpr std::uint16_t kDefaultPort = 2237;     // the programs' default

    std::uint32_t address = kLoopback;  // in host order
    std::uint16_t port = kDefaultPort;
    // The interface a multicast group is joined on ("eth0"); "" for the
    // loopback interface, this computer only.
    std::string interface;

    bool multicast() const { return (address >> 28) == 0xe; }  // 224.0.0.0/4
    bool loopback() const { return (address >> 24) == 127; }
    // "127.0.0.1:2237", "239.255.0.1%eth0:2237"
    std::string text() const;
    friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

// "[ADDRESS:]PORT": a port of 1 to 65535, with an IPv4 address in dotted
// form (or "localhost") before it; the port alone listens on 127.0.0.1. A
// multicast group may name the interface it is joined on behind a "%"
// ("239.255.0.1%eth0:2237"). nullopt for anything else.
std::optional<Endpoint> ParseEndpoint(std::string_view text);

// The socket address of an endpoint, for bind, connect and sendto.
sockaddr_in SocketAddress(const Endpoint& endpoint);

// Listening could not start; what() is a Dutch sentence for the user.
class FollowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A non-blocking UDP socket that receives what is sent to the endpoint.
// For a multicast group it joins the group on the loopback interface only
// (what programs of this computer send there), or on the interface the
// endpoint names (a program on another computer of the station, and so
// anyone on that network), and shares the port with other listeners of the
// group (SO_REUSEADDR, SO_REUSEPORT). A unicast port is not shared: two programs
// on one unicast port would each get only some of the datagrams, so a port
// that is taken is reported. Throws FollowError.
// Port 0 listens on a port the system chooses (for tests).
class UdpSocket {
public:
    explicit UdpSocket(const Endpoint& endpoint);

    int fd() const { return fd_.get(); }
    // The endpoint listened on: the one given, with the port the system
    // chose for port 0.
    const Endpoint& endpoint() const { return endpoint_; }

private:
    UniqueFd fd_;
    Endpoint endpoint_;
};

}  // namespace korvex::follow
