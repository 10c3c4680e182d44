// One browser tab's session. It owns exactly its WebSocket, its
// pseudo-terminal and its child; its destructor is the only place they are
// released, so every way a session ends (tab closed, program ended, idle
// time-out, server stopping) gives the program its SIGHUP and has it reaped.
//
// Binary messages carry the terminal's bytes, unchanged, both ways. Text
// messages are JSON objects with a "type": the page's first message is
// "hello" (a new session) or "resume"; the server answers "session" (its
// public id, resume secret, copy key and grace), then tells "copies" (the
// number of printed copies) and "ended" (the reason: "program", "idle",
// "server", "gone").
#pragma once

#include <sys/types.h>

#include <array>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "web/copy_folder.h"
#include "web/input_limit.h"
#include "web/server.h"

namespace quendar::web {

enum class SessionEnd { TabClosed, ProgramEnded, IdleTimeout, ServerStopping, StartFailed };

class WebSession : public std::enable_shared_from_this<WebSession> {
public:
    WebSession(Server& server, boost::beast::tcp_stream stream, ConnectionLimit::Ticket ticket);
    ~WebSession();
    WebSession(const WebSession&) = delete;
    WebSession& operator=(const WebSession&) = delete;

    // Completes the WebSocket handshake, then starts the program.
    void start(Request request);
    // Begins the session's end (idempotent).
    void finish(SessionEnd why);

    SessionQuota::Ticket quota;  // its client's place, given back when it ends

private:
    struct Outgoing {
        bool text = false;
        std::string bytes;
    };

    void greeted(std::string_view message);
    void startProgram();
    void readTerminal();
    void readBrowser();
    void armIdleTimer();
    void send(bool text, std::string bytes);
    void writeNext();
    void closeSocket();

    Server& server;
    boost::beast::websocket::stream<boost::beast::tcp_stream> socket;
    ConnectionLimit::Ticket connection;  // the socket's place at the door
    boost::asio::posix::stream_descriptor pty;
    pid_t child = -1;

    std::string id;       // public: the session number
    std::string secret;   // takes the session back
    std::string copyKey;  // reaches its printed copies
    bool started = false;
    std::shared_ptr<CopyFolder> folder;
    boost::asio::steady_timer idle;
    InputLimit inputLimit;
    boost::beast::flat_buffer fromBrowser;
    std::array<char, 4096> fromTerminal{};
    std::deque<Outgoing> outbox;
    bool writing = false;
    bool terminalPaused = false;
    bool ending = false;
    bool closeSent = false;
    SessionEnd endedBy = SessionEnd::TabClosed;
};

}  // namespace quendar::web
