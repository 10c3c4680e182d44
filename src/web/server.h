// The server: one listening socket, one event loop, the sessions it holds,
// and the work folder under which each session has a folder of its own.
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
#include <unordered_set>
#include <vector>

#include "web/child_process.h"
#include "web/connection_limit.h"
#include "web/copy_folder.h"
#include "web/session_quota.h"
#include "web/web_options.h"
#include "web/work_folder.h"

namespace quendar::web {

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

    boost::asio::ip::tcp::endpoint localEndpoint() const { return acceptor.local_endpoint(); }

    // The door: a WebSocket upgrade that passed the origin check. Starts a
    // session when there is room, otherwise tells the page the server is full.
    // The connection's ticket goes with it.
    void admit(boost::beast::tcp_stream stream, Request request, ConnectionLimit::Ticket ticket);

    // Called by a session's destructor.
    void sessionGone(WebSession* session);

    boost::asio::io_context& io;
    const WebOptions options;
    std::string program;        // the quendar every session runs
    WorkFolder work;            // this run's own folder, marked and locked
    std::string workFolder;     // the folder session folders are made in
    CopyWatcher copyWatcher;    // the printer files of every session
    CopyStore copies;
    Reaper reaper;
    ConnectionLimit connections;
    SessionQuota sessionQuota;  // sessions and starts per client
    std::size_t liveSessions() const { return sessions.size(); }
    std::uint64_t nextSessionNumber = 1;

private:
    void accept();
    void acceptWaiting();
    void admitConnection(boost::asio::ip::tcp::socket socket);
    void finishStopping();

    boost::asio::ip::tcp::acceptor acceptor;
    boost::asio::signal_set stopSignals;
    boost::asio::steady_timer acceptPause;
    std::unordered_set<WebSession*> sessions;
    bool stopping = false;
};

}  // namespace quendar::web
