// The simulator's HTTP server: cpp-httplib's request handling over
// connections of our own, so that nothing a client sends can make the
// process grow. At most `connections` are served at once (the next one waits
// to be accepted until one ends); one request, its request line, headers and
// body together, may send at most `requestBytes` (a connection that sends
// more is closed); and a request for parts of a page (a Range header) is
// answered with the whole page, never with a copy of it for each part asked.
#pragma once

#include <chrono>
#include <cstddef>

#include <httplib.h>

namespace korvex::simulator {

struct ServerBounds {
    std::size_t connections = 1;
    std::size_t requestBytes = 0;
    std::size_t requestsPerConnection = 1;  // 1: each answer closes its connection
    std::chrono::milliseconds idle{5000};   // the wait for the next request on a connection
    std::chrono::milliseconds readTimeout{2000};
    std::chrono::milliseconds writeTimeout{2000};
};

class BoundedServer : public httplib::Server {
public:
    explicit BoundedServer(const ServerBounds& bounds);

    // Ends the connection that carries the request being handled on this
    // thread without sending it another byte: the client sees it close, and
    // the answer the handler still gives goes nowhere. Only for a handler.
    static void dropCurrentConnection();

private:
    // The library's loop over the requests of one connection, replaced by
    // ours (the library calls it on a thread of the pool for each connection
    // it accepts).
    bool process_and_close_socket(socket_t sock) override;

    template <class Self, class Connection>
    static bool processRequest(Self& self, Connection& stream, bool closeConnection, bool& connectionClosed);

    ServerBounds bounds_;
};

}  // namespace korvex::simulator
