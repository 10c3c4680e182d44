// The listening sockets, the door, the drain and the orderly stop.
#include "web/server/server.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <boost/asio/post.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <system_error>

#include "web/http/client_address.h"
#include "web/http/http_connection.h"
#include "web/process/start_failure.h"
#include "web/session/page_socket.h"
#include "web/server/remove_tree.h"
#include "web/http/sockets.h"
#include "web/server/systemd_notify.h"
#include "web/session/session_secret.h"
#include "web/session/web_session.h"

namespace quendar::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

bool executable(const std::string& path) { return !path.empty() && ::access(path.c_str(), X_OK) == 0; }

// The quendar to run: the one named, else the one beside this program, else
// the first on PATH.
std::string findProgram(const std::string& named) {
    if (!named.empty()) {
        if (!executable(named)) throw std::runtime_error("--program " + named + ": not an executable file");
        return std::filesystem::absolute(named).string();
    }
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const auto beside = (self.parent_path() / "quendar").string();
        if (executable(beside)) return beside;
    }
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!dirs.empty()) {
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

}  // namespace

std::vector<std::string_view> forwardedFor(const Request& request) {
    std::vector<std::string_view> values;
    for (auto [at, end] = request.equal_range("X-Forwarded-For"); at != end; ++at) values.push_back(at->value());
    return values;
}

Server::Server(asio::io_context& context, WebOptions opts)
    : io(context),
      options(std::move(opts)),
      program(findProgram(options.program)),
      work(workParent(options.work)),
      workFolder(work.path()),
      copyWatcher(context, workFolder + "/copies"),
      copies(context),
      reaper(context, std::chrono::seconds(5)),
      connections(options.maxConnections, options.maxConnectionsPerClient, options.ipv6ClientPrefix,
                  options.maxProxyConnections),
      sessionQuota(options.maxSessionsPerClient, options.maxStartsPerMinute, options.ipv6ClientPrefix),
      acceptor(context),
      metricsAcceptor(context),
      stopSignals(context, SIGINT, SIGTERM),
      acceptPause(context),
      drainTimer(context),
      spareDescriptor(::open("/dev/null", O_RDONLY | O_CLOEXEC)) {
    // A hang-up (the terminal it was started from has closed) stops it as
    // SIGINT does, but where it was started with hang-ups ignored (nohup).
    struct sigaction hangUp{};
    if (::sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN) stopSignals.add(SIGHUP);
    stopSignals.async_wait(beast::bind_front_handler(&Server::onSignal, this));
}

// SIGTERM drains; SIGINT (a person at the console), SIGHUP or a second
// SIGTERM stops at once.
void Server::onSignal(const boost::system::error_code& ec, int signal) {
    if (ec) return;
    if (signal == SIGTERM && !draining()) {
        drain();
        stopSignals.async_wait(beast::bind_front_handler(&Server::onSignal, this));
        return;
    }
    stop();
}

Server::~Server() {
    copies.clear();
    waitForFolderRemovals();
    removeTree(workFolder);
}

void Server::start() {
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

// The metrics listener: few connections, from the operators' scraper.
void Server::acceptMetrics() {
    metricsAcceptor.async_wait(tcp::acceptor::wait_read, [this](const boost::system::error_code& ec) {
        if (ec || !metricsAcceptor.is_open()) return;
        boost::system::error_code failed;
        auto socket = acceptOne(metricsAcceptor, failed);
        if (socket) {
            boost::system::error_code gone;
            const auto peer = socket->remote_endpoint(gone);
            std::optional<ConnectionLimit::Ticket> ticket;
            if (!gone) ticket = metricsConnections.take(peer.address());
            if (ticket)
                std::make_shared<HttpConnection>(*this, std::move(*socket), std::move(*ticket), HttpConnection::Role::Metrics)
                    ->start();
        }
        acceptMetrics();
    });
}

void Server::accept() {
    acceptor.async_wait(tcp::acceptor::wait_read, [this](const boost::system::error_code& ec) {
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
            // Said once when it begins, not at every retry.
            const Limit met = limitMet(StartStep::Accept, ec.value());
            if (!acceptFailing) {
                if (met != Limit::None)
                    std::fprintf(stderr, "limit met: %s\n", limitName(met));
                else
                    std::fprintf(stderr, "quendar-web: cannot accept a connection: %s\n", ec.message().c_str());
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
                spareDescriptor.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
                if (waiting) continue;
            }
            acceptPause.expires_after(std::chrono::milliseconds(100));
            // Tried again directly: a connection already waiting makes no new readiness.
            acceptPause.async_wait([this](const boost::system::error_code& waited) {
                if (waited || !acceptor.is_open()) return;
                if (!spareDescriptor) spareDescriptor.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
                acceptWaiting();
            });
            return;
        }
        acceptFailing = false;
        if (socket) admitConnection(std::move(*socket));
    }
    asio::post(io, [this] {
        if (acceptor.is_open()) acceptWaiting();
    });
}

void Server::admitConnection(tcp::socket socket) {
    boost::system::error_code gone;
    const auto peer = socket.remote_endpoint(gone);
    std::optional<ConnectionLimit::Ticket> ticket;
    if (!gone)
        ticket = isTrustedProxy(peer.address(), options.trustedProxies) ? connections.takeProxy()
                                                                         : connections.take(peer.address());
    if (!ticket) {
        // Not logged: a flood of these would flood the log.
        ++metrics.refused["connections"];
        refuseBusy(std::move(socket));
        return;
    }
    // Echoed keys are single small frames: send each at once.
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    std::make_shared<HttpConnection>(*this, std::move(socket), std::move(*ticket))->start();
}

void Server::admit(beast::tcp_stream stream, Request request, ConnectionLimit::Ticket ticket) {
    if (stopping) return;
    boost::system::error_code gone;
    const auto peer = stream.socket().remote_endpoint(gone);
    const auto client = clientAddress(peer.address(), forwardedFor(request), options.trustedProxies);
    auto page = std::make_shared<PageSocket>(std::move(stream), std::move(ticket), client, options.maxMessageBytes);
    page->accept(request, [this, weak = std::weak_ptr<PageSocket>(page)] {
        if (auto opened = weak.lock()) awaitGreeting(opened);
    });
}

// The page says first whether it starts a session or takes one back, and
// has a few seconds to.
void Server::awaitGreeting(const std::shared_ptr<PageSocket>& page) {
    constexpr auto greetingTimeout = std::chrono::seconds(10);
    auto timer = std::make_shared<asio::steady_timer>(io, greetingTimeout);
    std::weak_ptr<PageSocket> weak = page;
    timer->async_wait([weak](const boost::system::error_code& ec) {
        if (ec) return;
        if (auto silent = weak.lock()) {
            silent->forget();
            silent->close(websocket::close_code::policy_error);
        }
    });
    page->onMessage = [this, weak, timer](bool text, std::string_view message) {
        timer->cancel();
        if (auto spoke = weak.lock()) greeted(spoke, text, message);
    };
    page->onClosed = [timer] { timer->cancel(); };
    page->read();
}

void Server::greeted(const std::shared_ptr<PageSocket>& page, bool text, std::string_view message) {
    page->forget();
    const auto json = text ? nlohmann::json::parse(message, nullptr, false) : nlohmann::json();
    const auto field = [&json](const char* name) {
        return json.is_object() && json.contains(name) && json[name].is_string() ? json[name].get<std::string>()
                                                                               : std::string();
    };
    const std::string type = field("type");
    if (stopping) {
        page->close(websocket::close_code::going_away);
        return;
    }
    if (type == "resume") {
        const std::string secret = field("secret");
        if (looksLikeSecret(secret))
            for (auto& [raw, session] : held)
                if (session->heldBy(secret)) {
                    // Held while it changes hands: the old page's end may not end it.
                    const auto keep = session;
                    keep->resume(page);
                    return;
                }
        page->send(true, nlohmann::json{{"type", "ended"}, {"reason", "gone"}}.dump());
        page->close();
        return;
    }
    if (type != "hello") {
        page->close(websocket::close_code::policy_error);
        return;
    }
    if (draining()) {
        refuse(page, "restarting", nlohmann::json{{"type", "restarting"}}.dump());
        return;
    }
    if (held.size() >= static_cast<std::size_t>(options.maxSessions)) {
        refuse(page, "full", nlohmann::json{{"type", "full"}, {"max", options.maxSessions}}.dump());
        return;
    }
    // Room in the work folder for the most a new session's copies may take.
    if (copies.bytesHeld(options.maxCopyBytes) + options.maxCopyBytes > options.maxWorkBytes) {
        refuse(page, "work folder", nlohmann::json{{"type", "full"}}.dump());
        return;
    }
    // One client may hold only so many sessions and start only so many a minute.
    auto quota = sessionQuota.take(page->client(), SessionQuota::Clock::now());
    if (!quota) {
        refuse(page, "limited", nlohmann::json{{"type", "limited"}}.dump());
        return;
    }
    auto session = std::make_shared<WebSession>(*this, nextSessionNumber++, page->client(), std::move(*quota));
    sessions.insert(session.get());
    held.emplace(session.get(), session);
    session->start(page);
}

void Server::refuse(const std::shared_ptr<PageSocket>& page, const char* why, std::string notice) {
    refused(why, page->client());
    page->send(true, std::move(notice));
    page->close(websocket::close_code::try_again_later);
}

void Server::refused(const char* why, const asio::ip::address& client) {
    ++metrics.refused[why];
    refusalLines.write(stderr, why, "refused client " + client.to_string() + ": " + why, LogLimit::Clock::now());
    metrics.refusalsNotLogged = refusalLines.notLogged();
}

void Server::release(WebSession* session) {
    held.erase(session);
    if (drainStarted && !stopping && held.empty()) stop();
}

void Server::sessionGone(WebSession* session) {
    sessions.erase(session);
    if (stopping) finishStopping();
}

void Server::drain() {
    if (draining()) return;
    drainStarted = true;
    tellSystemd("STOPPING=1");
    std::fprintf(stderr, "quendar-web: draining: no new sessions; %zu running\n", held.size());
    if (held.empty()) {
        stop();
        return;
    }
    drainTimer.expires_after(options.drainTimeout);
    drainTimer.async_wait([this](const boost::system::error_code& ec) {
        if (!ec) stop();
    });
}

void Server::stop() {
    if (stopping) return;
    if (!drainStarted) tellSystemd("STOPPING=1");
    stopping = true;
    boost::system::error_code ignored;
    acceptor.close(ignored);
    metricsAcceptor.close(ignored);
    stopSignals.cancel(ignored);
    acceptPause.cancel();
    drainTimer.cancel();
    // Copy the map: finishing releases sessions at once.
    const auto live = held;
    for (const auto& [raw, session] : live) session->finish(SessionEnd::ServerStopping);
    reaper.onIdle = [this] { finishStopping(); };
    finishStopping();
}

void Server::finishStopping() {
    if (!sessions.empty() || reaper.pending() != 0) return;
    reaper.close();
    copies.clear();
    io.stop();
}

}  // namespace quendar::web
