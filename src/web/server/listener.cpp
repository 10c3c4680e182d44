// Accepting connections within the cap and the machine's limits.
#include "web/server/listener.h"

#include <fcntl.h>

#include <boost/asio/post.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

#include "web/http/client_address.h"
#include "web/http/http_connection.h"
#include "web/http/sockets.h"
#include "web/process/start_failure.h"

namespace quendar::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {

// A connection over the cap: a short answer if the socket takes it at once,
// then closed. Nothing is read and nothing waits.
void refuseBusy(tcp::socket socket) {
    static constexpr std::string_view answer =
        "HTTP/1.1 503 Service Unavailable\r\n"
        "Server: quendar-web\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n"
        "Content-Length: 39\r\n"
        "Retry-After: 10\r\n"
        "Connection: close\r\n"
        "\r\n"
        "Too many connections; try again later.\n";
    boost::system::error_code ignored;
    socket.non_blocking(true, ignored);
    socket.write_some(asio::buffer(answer.data(), answer.size()), ignored);
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
}

FileDescriptor spare() { return FileDescriptor(::open("/dev/null", O_RDONLY | O_CLOEXEC)); }

}  // namespace

Listener::Listener(SessionContext& shared, SessionDoor& sessions)
    : context(shared),
      door(sessions),
      connections(shared.options.maxConnections, shared.options.maxConnectionsPerClient,
                  shared.options.ipv6ClientPrefix, shared.options.maxProxyConnections),
      acceptor(shared.io),
      metricsAcceptor(shared.io),
      acceptPause(shared.io),
      spareDescriptor(spare()) {}

void Listener::start() {
    const WebOptions& options = context.options;
    openListener(acceptor, tcp::endpoint(asio::ip::make_address(options.listen.host), options.listen.port));
    listening = acceptor.local_endpoint();
    if (options.metricsListen) {
        openListener(metricsAcceptor,
                     tcp::endpoint(asio::ip::make_address(options.metricsListen->host), options.metricsListen->port));
        metricsListening = metricsAcceptor.local_endpoint();
    }
    accept();
    if (metricsAcceptor.is_open()) acceptMetrics();
}

void Listener::close() {
    boost::system::error_code ignored;
    acceptor.close(ignored);
    metricsAcceptor.close(ignored);
    acceptPause.cancel();
}

void Listener::accept() {
    acceptor.async_wait(tcp::acceptor::wait_read, beast::bind_front_handler(&Listener::onReady, this));
}

void Listener::onReady(const boost::system::error_code& ec) {
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    acceptWaiting();
}

// Takes the connections waiting now, a bounded number before the loop
// turns to other work.
void Listener::acceptWaiting() {
    for (int taken = 0; taken < 64; ++taken) {
        boost::system::error_code ec;
        auto socket = acceptOne(acceptor, ec);
        if (ec == asio::error::would_block) {
            accept();
            return;
        }
        if (ec) {
            // Out of descriptors or memory: the pending connection stays in
            // the queue, so accepting again at once would only spin.
            // Said once when it begins, not at every retry.
            const Limit met = limitMet(StartStep::Accept, ec.value());
            if (!acceptFailing) {
                if (met != Limit::None) std::fprintf(stderr, "limit met: %s\n", limitName(met));
                else std::fprintf(stderr, "quendar-web: cannot accept a connection: %s\n", ec.message().c_str());
            }
            acceptFailing = true;
            if ((met == Limit::Descriptors || met == Limit::SystemFiles) && spareDescriptor) {
                // The spare descriptor makes room to take the waiting
                // connection, tell it to come back later and close it, rather
                // than leave it waiting unanswered.
                spareDescriptor.reset();
                boost::system::error_code again;
                auto waiting = acceptOne(acceptor, again);
                if (waiting) refuseBusy(std::move(*waiting));
                spareDescriptor = spare();
                if (waiting) continue;
            }
            acceptPause.expires_after(std::chrono::milliseconds(100));
            // Tried again directly: a connection already waiting makes no new readiness.
            acceptPause.async_wait(beast::bind_front_handler(&Listener::onPauseOver, this));
            return;
        }
        acceptFailing = false;
        if (socket) admitConnection(std::move(*socket));
    }
    asio::post(context.io, [this] {
        if (acceptor.is_open()) acceptWaiting();
    });
}

void Listener::onPauseOver(const boost::system::error_code& ec) {
    if (ec || !acceptor.is_open()) return;
    if (!spareDescriptor) spareDescriptor = spare();
    acceptWaiting();
}

void Listener::admitConnection(tcp::socket socket) {
    boost::system::error_code gone;
    const auto peer = socket.remote_endpoint(gone);
    std::optional<ConnectionLimit::Ticket> ticket;
    if (!gone)
        ticket = isTrustedProxy(peer.address(), context.options.trustedProxies) ? connections.takeProxy()
                                                                                : connections.take(peer.address());
    if (!ticket) {
        // Not logged: a flood of these would flood the log.
        ++context.metrics.refused["connections"];
        refuseBusy(std::move(socket));
        return;
    }
    // Echoed keys are single small frames: send each at once.
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    std::make_shared<HttpConnection>(context, door, listening.port(), std::move(socket), std::move(*ticket))->start();
}

// The metrics listener: few connections, from the operators' scraper.
void Listener::acceptMetrics() {
    metricsAcceptor.async_wait(tcp::acceptor::wait_read, beast::bind_front_handler(&Listener::onMetricsReady, this));
}

void Listener::onMetricsReady(const boost::system::error_code& ec) {
    if (ec || !metricsAcceptor.is_open()) return;
    boost::system::error_code failed;
    auto socket = acceptOne(metricsAcceptor, failed);
    if (socket) {
        boost::system::error_code gone;
        const auto peer = socket->remote_endpoint(gone);
        std::optional<ConnectionLimit::Ticket> ticket;
        if (!gone) ticket = metricsConnections.take(peer.address());
        if (ticket)
            std::make_shared<HttpConnection>(context, door, metricsListening.port(), std::move(*socket),
                                             std::move(*ticket), HttpConnection::Role::Metrics)
                ->start();
    }
    acceptMetrics();
}

}  // namespace quendar::web
