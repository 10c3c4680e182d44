// The server: the listening sockets, one event loop, the sessions it holds,
// and the work folder under which each session has a folder of its own.
// SIGTERM drains it: no new session, the running ones kept until they end or
// the drain time-out; SIGTERM again, SIGINT or SIGHUP stops it at once.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "io/file_descriptor.h"
#include "web/process/child_process.h"
#include "web/limits/connection_limit.h"
#include "web/limits/log_limit.h"
#include "web/limits/send_budget.h"
#include "web/copies/printed_copies.h"
#include "web/server/metrics.h"
#include "web/limits/session_quota.h"
#include "web/options/web_options.h"
#include "web/server/work_folder.h"

namespace quendar::web {

class PageSocket;
class WebSession;

using Request = boost::beast::http::request<boost::beast::http::string_body>;

// The values of the request's X-Forwarded-For headers, in their order.
std::vector<std::string_view> forwardedFor(const Request& request);

class Server {
public:
    Server(boost::asio::io_context& io, WebOptions options);
    ~Server();

    // Binds and listens; throws std::system_error when the address cannot be had.
    void start();
    // Ends every session, waits for their programs, removes the work folder
    // it made, and lets the event loop run out.
    void stop();
    // Takes no new session; stops once the running ones have ended, or
    // ends them at the drain time-out.
    void drain();
    bool draining() const { return drainStarted || stopping; }

    // The addresses bound at start, kept: a request still being answered
    // while the server stops, its listeners closed, asks for them too.
    boost::asio::ip::tcp::endpoint localEndpoint() const { return listening; }
    // The metrics listener's address (only when one was asked for).
    boost::asio::ip::tcp::endpoint metricsEndpoint() const { return metricsListening; }
    bool servesMetrics() const { return metricsAcceptor.is_open(); }

    // The door: a WebSocket upgrade that passed the host and origin checks.
    // Its first message starts a session when there is room, or takes one
    // back. The connection's ticket goes with it.
    void admit(boost::beast::tcp_stream stream, Request request, ConnectionLimit::Ticket ticket);

    // Counts a refusal and logs it, with the client it was for.
    void refused(const char* why, const boost::asio::ip::address& client);

    // A session that has begun its end lets go of the server's hold on it.
    void release(WebSession* session);
    // Called by a session's destructor.
    void sessionGone(WebSession* session);

    std::string metricsText() const { return prometheusText(metrics, held.size()); }

    boost::asio::io_context& io;
    const WebOptions options;
    std::string program;        // the quendar every session runs
    WorkFolder work;            // this run's own folder, marked and locked
    std::string workFolder;     // the folder session folders are made in
    CopyWatcher copyWatcher;    // the printer files of every session
    CopyStore copies;
    Reaper reaper;
    ConnectionLimit connections;
    // The metrics listener's own: a scraper or two, never the public's share.
    ConnectionLimit metricsConnections{8, 4};
    SessionQuota sessionQuota;  // sessions and starts per client
    Metrics metrics;
    LogLimit refusalLines{20};  // refusal lines a minute, for each reason
    // Every HTTP answer together, about a third of what the loop can send
    // over loopback: the rest of its time is the sessions'.
    SendBudget httpSends{256 * 1024 * 1024, 1024 * 1024};
    std::size_t liveSessions() const { return held.size(); }
    std::uint64_t nextSessionNumber = 1;

private:
    void awaitGreeting(const std::shared_ptr<PageSocket>& page);
    void greeted(const std::shared_ptr<PageSocket>& page, bool text, std::string_view message);
    void refuse(const std::shared_ptr<PageSocket>& page, const char* why, std::string notice);
    void onSignal(const boost::system::error_code& ec, int signal);
    void acceptMetrics();
    void accept();
    void acceptWaiting();
    void admitConnection(boost::asio::ip::tcp::socket socket);
    void finishStopping();

    boost::asio::ip::tcp::acceptor acceptor;
    boost::asio::ip::tcp::acceptor metricsAcceptor;
    boost::asio::ip::tcp::endpoint listening;
    boost::asio::ip::tcp::endpoint metricsListening;
    boost::asio::signal_set stopSignals;
    boost::asio::steady_timer acceptPause;
    boost::asio::steady_timer drainTimer;
    // Sessions that have not begun their end, and every session object not
    // yet destroyed (an ending one finishes with its page and its program).
    std::unordered_map<WebSession*, std::shared_ptr<WebSession>> held;
    FileDescriptor spareDescriptor;  // given up to refuse a connection when none is left
    std::unordered_set<WebSession*> sessions;
    bool drainStarted = false;
    bool stopping = false;
    bool acceptFailing = false;  // accepts fail at a limit; said once
};

}  // namespace quendar::web
