// The listening sockets. The public listener takes the connections waiting,
// a bounded number at a time, gives each a place at the connection cap (a
// trusted proxy's at the proxies' cap) or answers it 503 at once, and keeps a spare descriptor to answer one even
// when the process has none left. The metrics listener, when asked for,
// serves the operators' scraper, within a small cap of its own. Every connection becomes an HTTP
// connection that hands its WebSocket upgrade to the door.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "io/file_descriptor.h"
#include "web/context/session_context.h"
#include "web/http/session_door.h"
#include "web/limits/connection_limit.h"

namespace quendar::web {

class Listener {
public:
    Listener(SessionContext& context, SessionDoor& door);
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Binds and listens; throws std::system_error when an address cannot be had.
    void start();
    // Takes no more connections; those open go on to their end.
    void close();

    // The addresses bound at start, kept after the listeners are closed.
    boost::asio::ip::tcp::endpoint localEndpoint() const { return listening; }
    // The metrics listener's address (only when one was asked for).
    boost::asio::ip::tcp::endpoint metricsEndpoint() const { return metricsListening; }
    bool servesMetrics() const { return metricsAcceptor.is_open(); }

private:
    void accept();
    void onReady(const boost::system::error_code& ec);
    void acceptWaiting();
    void onPauseOver(const boost::system::error_code& ec);
    void admitConnection(boost::asio::ip::tcp::socket socket);
    void acceptMetrics();
    void onMetricsReady(const boost::system::error_code& ec);

    SessionContext& context;
    SessionDoor& door;
    ConnectionLimit connections;
    // The metrics listener's own: a scraper or two, never the public's share.
    ConnectionLimit metricsConnections{8, 4};
    boost::asio::ip::tcp::acceptor acceptor;
    boost::asio::ip::tcp::acceptor metricsAcceptor;
    boost::asio::ip::tcp::endpoint listening;
    boost::asio::ip::tcp::endpoint metricsListening;
    boost::asio::steady_timer acceptPause;
    FileDescriptor spareDescriptor;  // given up to refuse a connection when none is left
    bool acceptFailing = false;      // accepts fail at a limit; said once
};

}  // namespace quendar::web
