/*
 * Turns the user's text into an IPv4 endpoint and opens the UDP socket that listens there.
 * Endpoint keeps address and port in host byte order; they are swapped where they enter or leave a
 * system structure. The constructor goes through socket, options, bind and, for a multicast group,
 * the join, and a failing socket, bind or join ends in a FollowError.
 */
#include "follow/udp_socket.hpp"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace korvex::follow {

namespace {

// Dutch words for the failures a user can do something about.
std::string Reason(int error) {
    switch (error) {
        case EADDRINUSE:
            return "de poort is al in gebruik door een ander programma";
        case EADDRNOTAVAIL:
            return "dat adres hoort niet bij deze computer";
        case EACCES:
            return "geen toegang (poorten onder 1024 vragen beheerdersrechten)";
        default:
            return std::strerror(error);
    }
}

// error is passed by value, so the calls made while the text is built cannot change the errno
// reported.
[[noreturn]] void Fail(const Endpoint& endpoint, int error) {
    throw FollowError("kan niet luisteren op " + endpoint.text() + ": " + Reason(error));
}

bool Join(int fd, std::uint32_t group, int interfaceIndex) {
    ip_mreqn request{};
    request.imr_multiaddr.s_addr = htonl(group);
    request.imr_address.s_addr = htonl(INADDR_ANY);
    // With an index set the system picks the interface by it and not by imr_address.
    request.imr_ifindex = interfaceIndex;
    return setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) == 0;
}

// A name as the system gives its interfaces: letters, digits and ". - _",
// shorter than IFNAMSIZ.
bool IsInterfaceName(const std::string& name) {
    // The size stays below IFNAMSIZ because that limit includes the closing NUL.
    return !name.empty() && name.size() < IFNAMSIZ &&
           name.find_first_not_of(
               "abcdefghijklmnopqrstuvwxyz"
               "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
               "0123456789.-_") == std::string::npos;
}

}  // namespace

std::string Endpoint::text() const {
    in_addr a{};
    a.s_addr = htonl(address);
    char buffer[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, buffer, sizeof buffer);
    return std::string(buffer) + (interface.empty() ? "" : "%" + interface) + ":" + std::to_string(port);
}

sockaddr_in SocketAddress(const Endpoint& endpoint) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(endpoint.port);
    address.sin_addr.s_addr = htonl(endpoint.address);
    return address;
}

std::optional<Endpoint> ParseEndpoint(std::string_view text) {
    Endpoint endpoint;
    // Without a colon the whole text is the port and the address stays 127.0.0.1. With one, an
    // address must stand before it, so ":2237" is refused.
    const auto colon = text.rfind(':');
    std::string_view port = text;
    if (colon != std::string_view::npos) {
        std::string address(text.substr(0, colon));
        port = text.substr(colon + 1);
        if (const auto percent = address.find('%'); percent != std::string::npos) {
            endpoint.interface = address.substr(percent + 1);
            address.resize(percent);
            // A "%" with nothing behind it fails here too, rather than passing for the loopback
            // default.
            if (!IsInterfaceName(endpoint.interface)) return std::nullopt;
        }
        in_addr parsed{};
        if (address == "localhost") {
            endpoint.address = Endpoint::kLoopback;
        } else if (inet_pton(AF_INET, address.c_str(), &parsed) == 1) {
            endpoint.address = ntohl(parsed.s_addr);
        } else {
            return std::nullopt;
        }
    }
    unsigned number = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    // from_chars stops at the first character that is no digit, so comparing the end refuses
    // "2237x"; a number too large for unsigned comes back as an error. Port 0 is refused here
    // although UdpSocket takes it.
    if (port.empty() || port.front() == '+' || error != std::errc() || end != port.data() + port.size() || number < 1 ||
        number > 65535) {
        return std::nullopt;
    }
    endpoint.port = static_cast<std::uint16_t>(number);
    if (!endpoint.interface.empty() && !endpoint.multicast()) return std::nullopt;
    return endpoint;
}

UdpSocket::UdpSocket(const Endpoint& endpoint)
    : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)), endpoint_(endpoint) {
    if (!fd_) Fail(endpoint, errno);
    const int fd = fd_.get();
    // Sharing has to be set before bind, which is where a taken port is refused. A unicast
    // endpoint skips these options and so gets EADDRINUSE there.
    if (endpoint.multicast()) {
        const int on = 1, off = 0;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
        // Only this group's datagrams, not those of groups that other
        // sockets of the machine joined.
        setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off);
    }
    // For a group this is the group's own address, so datagrams sent to this computer's other
    // addresses on the same port do not arrive here.
    sockaddr_in address = SocketAddress(endpoint);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) Fail(endpoint, errno);
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        endpoint_.port = ntohs(address.sin_port);
    }
    if (endpoint.multicast()) {
        // On the loopback interface (the programs send there by default):
        // no other computer reaches it. Only an interface the user names
        // lets the group be fed from that network.
        const std::string& name = endpoint.interface.empty() ? std::string("lo") : endpoint.interface;
        // Index 0 means there is no such interface. It must not reach Join, where 0 would leave
        // the choice of interface to the system.
        const unsigned index = if_nametoindex(name.c_str());
        if (index == 0) {
            throw FollowError("kan niet luisteren op " + endpoint.text() +
                              ": deze computer heeft geen netwerkinterface " + name);
        }
        if (!Join(fd, endpoint.address, static_cast<int>(index))) Fail(endpoint, errno);
    }
}

}  // namespace korvex::follow
