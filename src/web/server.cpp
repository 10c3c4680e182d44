// The listening socket, the door and the orderly stop.
#include "web/server.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <boost/asio/post.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "web/client_address.h"
#include "web/http_connection.h"
#include "web/limits.h"
#include "web/remove_tree.h"
#include "web/sockets.h"
#include "web/web_session.h"

namespace quendar::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// Takes connections on one event loop, turns their upgrades into sessions and shuts everything
// down in order. A readable listener leads through accept and acceptWaiting to admitConnection,
// which gives the connection a ticket and an HttpConnection; an upgrade then enters at admit,
// which checks the session cap and the client's quota before it makes a WebSession. The ticket
// moves along with the connection at each step. Once stop has set `stopping`, finishStopping ends
// the loop as soon as no session and no pending program is left.
bool executable(const std::string& path) { return !path.empty() && ::access(path.c_str(), X_OK) == 0; }

// The quendar to run: the one named, else the one beside this program, else
// the first on PATH.
std::string findProgram(const std::string& named) {
    // A named program that cannot be run is an error; the search below never replaces it.
    if (!named.empty()) {
        if (!executable(named)) throw std::runtime_error("--program " + named + ": not an executable file");
        return std::filesystem::absolute(named).string();
    }
    std::error_code ec;
    // This link names the running binary; if it cannot be read, the search goes on with PATH.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const auto beside = (self.parent_path() / "quendar").string();
        if (executable(beside)) return beside;
    }
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!dirs.empty()) {
        // Without a colon the whole rest is the last entry. Empty entries are passed over:
        // ":/usr/bin" tries only /usr/bin, not the current folder.
        const auto colon = dirs.find(':');
        const std::string dir(dirs.substr(0, colon));
        dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
        if (!dir.empty() && executable(dir + "/quendar")) return dir + "/quendar";
    }
    throw std::runtime_error("no quendar program found beside quendar-web or on PATH (use --program)");
}

// A connection over the cap: a short answer if the socket takes it at once,
// then closed. Nothing is read and nothing waits.
void refuseBusy(tcp::socket socket) {
    // Content-Length counts the body with its newline, 38 + 1 = 39, and must change with the text.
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
    // Non-blocking first, so that a peer that does not read cannot hold up the event loop in the
    // write.
    socket.non_blocking(true, ignored);
    socket.write_some(asio::buffer(answer.data(), answer.size()), ignored);
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
}

// Tells a page that no session can start for it now, and closes.
void refuseSession(beast::tcp_stream stream, Request request, std::string notice, ConnectionLimit::Ticket ticket) {
    auto socket = std::make_shared<websocket::stream<beast::tcp_stream>>(std::move(stream));
    // The connection keeps its place until the socket is gone.
    auto place = std::make_shared<ConnectionLimit::Ticket>(std::move(ticket));
    // These time-outs cut off a page that never completes the handshake, which also frees its
    // place.
    socket->set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    socket->async_accept(request, [socket, place, notice = std::move(notice)](beast::error_code ec) {
        if (ec) return;
        // The write only points at the text, so its handler must keep the string alive until it is
        // done.
        auto message = std::make_shared<std::string>(notice);
        socket->text(true);
        socket->async_write(asio::buffer(*message), [socket, place, message](beast::error_code written, std::size_t) {
            if (written) return;
            // The last handler does nothing but hold the socket and its place until the close has
            // ended or failed.
            socket->async_close(websocket::close_reason(websocket::close_code::try_again_later, "server full"),
                                [socket, place](beast::error_code) {});
        });
    });
}

}  // namespace

// The views point into the request, which must outlive them. Header names match in any case.
std::vector<std::string_view> forwardedFor(const Request& request) {
    std::vector<std::string_view> values;
    for (auto [at, end] = request.equal_range("X-Forwarded-For"); at != end; ++at) values.push_back(at->value());
    return values;
}

// Members are initialised in the order the class declares them: the program is looked for before
// the work folder is made, so a missing one throws first, and workFolder exists before copyWatcher
// uses it.
Server::Server(asio::io_context& context, WebOptions opts)
    : io(context),
      options(std::move(opts)),
      program(findProgram(options.program)),
      work(workParent(options.work)),
      workFolder(work.path()),
      copyWatcher(context, workFolder + "/copies"),
      copies(context),
      reaper(context, std::chrono::seconds(5)),
      connections(options.maxConnections, options.maxConnectionsPerClient),
      sessionQuota(options.maxSessionsPerClient, options.maxStartsPerMinute),
      acceptor(context),
      stopSignals(context, SIGINT, SIGTERM),
      acceptPause(context) {
    // The cancel in stop also completes this wait, but with an error, so it does not call stop
    // again.
    stopSignals.async_wait([this](const boost::system::error_code& ec, int) {
        if (!ec) stop();
    });
}

// Members are destroyed after this body, so `work` still exists while its folder is being removed.
Server::~Server() {
    copies.clear();
    waitForFolderRemovals();
    removeTree(workFolder);
}

void Server::start() {
    openListener(acceptor, tcp::endpoint(asio::ip::make_address(options.listen.host), options.listen.port));
    accept();
}

void Server::accept() {
    // Waits for readiness only and takes nothing itself. A wait serves once, so acceptWaiting
    // calls accept again when the queue is empty.
    acceptor.async_wait(tcp::acceptor::wait_read, [this](const boost::system::error_code& ec) {
        // The second test covers a wait that had already completed when the acceptor was closed.
        if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
        acceptWaiting();
    });
}

// Takes the connections waiting now, a bounded number before the loop
// turns to other work.
void Server::acceptWaiting() {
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
            const Limit met = limitMet(StartStep::Terminal, ec.value());
            if (met != Limit::None)
                std::fprintf(stderr, "limit met: %s\n", limitName(met));
            else
                std::fprintf(stderr, "quendar-web: cannot accept a connection: %s\n", ec.message().c_str());
            acceptPause.expires_after(std::chrono::milliseconds(100));
            acceptPause.async_wait([this](const boost::system::error_code& waited) {
                if (!waited && acceptor.is_open()) accept();
            });
            return;
        }
        if (socket) admitConnection(std::move(*socket));
    }
    // More may be waiting after 64, so the rest is posted behind the handlers already queued: of
    // 100 connections, 64 are taken now and 36 on the next turn.
    asio::post(io, [this] {
        if (acceptor.is_open()) acceptWaiting();
    });
}

void Server::admitConnection(tcp::socket socket) {
    boost::system::error_code gone;
    const auto peer = socket.remote_endpoint(gone);
    std::optional<ConnectionLimit::Ticket> ticket;
    // A peer that has already left has no address to count, so it gets no ticket and goes the way
    // of one over the cap.
    if (!gone) ticket = connections.take(peer.address());
    if (!ticket) {
        refuseBusy(std::move(socket));
        return;
    }
    // Echoed keys are single small frames: send each at once.
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    std::make_shared<HttpConnection>(*this, std::move(socket), std::move(*ticket))->start();
}

void Server::admit(beast::tcp_stream stream, Request request, ConnectionLimit::Ticket ticket) {
    // Returning drops the stream and its ticket, which closes the connection without an answer.
    if (stopping) return;
    // Checked before the quota, so a refusal for a full server does not reach sessionQuota. With a
    // maximum of 20, the 21st session is refused.
    if (sessions.size() >= static_cast<std::size_t>(options.maxSessions)) {
        std::fprintf(stderr, "quendar-web: session refused, all %d in use\n", options.maxSessions);
        refuseSession(std::move(stream), std::move(request),
                      "{\"type\":\"full\",\"max\":" + std::to_string(options.maxSessions) + "}", std::move(ticket));
        return;
    }
    // One client may hold only so many sessions and start only so many a minute.
    boost::system::error_code gone;
    const auto peer = stream.socket().remote_endpoint(gone);
    const auto client = clientAddress(peer.address(), forwardedFor(request), options.trustedProxies);
    auto quota = sessionQuota.take(client, SessionQuota::Clock::now());
    if (!quota) {
        std::fprintf(stderr, "refused client %s: limited\n", client.to_string().c_str());
        refuseSession(std::move(stream), std::move(request), "{\"type\":\"limited\"}", std::move(ticket));
        return;
    }
    auto session = std::make_shared<WebSession>(*this, std::move(stream), std::move(ticket));
    session->quota = std::move(*quota);
    // The set holds plain pointers and owns nothing; the session's destructor takes its own out
    // through sessionGone. It goes in before start, so that stop can find it from the first
    // moment.
    sessions.insert(session.get());
    session->start(std::move(request));
}

void Server::sessionGone(WebSession* session) {
    // The pointer serves only as a key here, since the session is already being destroyed.
    sessions.erase(session);
    if (stopping) finishStopping();
}

void Server::stop() {
    if (stopping) return;
    // Set before the sessions are finished, so that one released during the loop below already
    // leads sessionGone to finishStopping.
    stopping = true;
    boost::system::error_code ignored;
    acceptor.close(ignored);
    stopSignals.cancel(ignored);
    acceptPause.cancel();
    // Copy the set: finishing may release sessions at once.
    const auto live = sessions;
    for (WebSession* s : live) s->finish(SessionEnd::ServerStopping);
    reaper.onIdle = [this] { finishStopping(); };
    // With no session and no program left, no later callback would come, so the check is also made
    // here.
    finishStopping();
}

void Server::finishStopping() {
    // Called from stop, sessionGone and the reaper's onIdle, in whatever order they come; a call
    // that still finds a session or a pending program leaves the end to a later one.
    if (!sessions.empty() || reaper.pending() != 0) return;
    reaper.close();
    copies.clear();
    // Makes the loop return even if handlers are still waiting.
    io.stop();
}

}  // namespace quendar::web
