// Where the HTTP side hands a WebSocket upgrade that passed its host and
// origin checks, and what it may ask of the sessions behind that door: the
// health check whether they drain, the metrics how many there are. The
// door implements it; a connection never sees more of the sessions.
#pragma once

#include <boost/beast/core/tcp_stream.hpp>
#include <cstddef>

#include "web/http/client_address.h"
#include "web/limits/connection_limit.h"

namespace quendar::web {

class SessionDoor {
public:
    // The upgrade, with the connection's ticket: it holds the place at the
    // connection cap for as long as the WebSocket stays open.
    virtual void admit(boost::beast::tcp_stream stream, Request request, ConnectionLimit::Ticket ticket) = 0;
    // No new session is started: the server drains or stops.
    virtual bool draining() const = 0;
    virtual std::size_t liveSessions() const = 0;

protected:
    ~SessionDoor() = default;
};

}  // namespace quendar::web
