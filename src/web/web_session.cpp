// A tab's session: the program in its pseudo-terminal, bytes both ways.
#include "web/web_session.h"

#include <unistd.h>

#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "web/limits.h"
#include "web/token.h"

namespace quendar::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

namespace {

// Terminal output waiting to go to the browser, in messages, before the
// terminal is read again: the program slows down rather than the server
// filling up.
constexpr std::size_t outboxLimit = 4;

// How long a new socket may take to say hello or resume.
constexpr auto greetingTimeout = std::chrono::seconds(10);

const char* reasonName(SessionEnd why) {
    switch (why) {
    case SessionEnd::TabClosed: return "closed";
    case SessionEnd::ProgramEnded: return "program";
    case SessionEnd::IdleTimeout: return "idle";
    case SessionEnd::ServerStopping: return "server";
    case SessionEnd::StartFailed: return "failed";
    }
    return "closed";
}

std::vector<std::string> programEnvironment(const std::string& folder) {
    return {
        "TERM=xterm-256color",
        "LANG=C.UTF-8",
        "LC_ALL=C.UTF-8",
        "PATH=/usr/local/bin:/usr/bin:/bin",
        "HOME=" + folder,
    };
}

}  // namespace

WebSession::WebSession(Server& owner, beast::tcp_stream stream, ConnectionLimit::Ticket ticket)
    : server(owner),
      socket(std::move(stream)),
      connection(std::move(ticket)),
      pty(owner.io),
      idle(owner.io),
      inputLimit(owner.options.inputBytesPerSecond, owner.options.inputBytesPerSecond,
                 InputLimit::Clock::now()) {}

WebSession::~WebSession() {
    boost::system::error_code ignored;
    // Closing the terminal's master side hangs up the program's terminal; the
    // reaper sends SIGHUP as well and waits for it.
    pty.close(ignored);
    if (child > 0) server.reaper.hangUp(child);
    beast::get_lowest_layer(socket).socket().close(ignored);
    if (folder) {
        folder->onCopy = nullptr;
        // Nobody holds the token of a tab that went away: its copies go now.
        if (endedBy == SessionEnd::TabClosed || endedBy == SessionEnd::StartFailed)
            server.copies.removeNow(id);
        else
            server.copies.removeAfter(id, server.options.keepCopies);
    }
    server.sessionGone(this);
    std::fprintf(stderr, "quendar-web: session ended (%s), %zu live\n", reasonName(endedBy),
                 server.liveSessions());
}

void WebSession::start(Request request) {
    socket.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    socket.read_message_max(server.options.maxMessageBytes);
    socket.auto_fragment(false);
    socket.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
        if (ec) {
            self->ending = true;
            return;
        }
        // The page says first whether it starts a session or takes one back.
        self->idle.expires_after(greetingTimeout);
        self->idle.async_wait([weak = self->weak_from_this()](const boost::system::error_code& waited) {
            if (waited) return;
            if (auto late = weak.lock()) late->finish(SessionEnd::TabClosed);
        });
        self->readBrowser();
    });
}

void WebSession::greeted(std::string_view message) {
    const auto json = nlohmann::json::parse(message, nullptr, false);
    const std::string type = json.is_object() && json.contains("type") && json["type"].is_string()
                                 ? json["type"].get<std::string>()
                                 : std::string();
    if (type == "hello") {
        idle.cancel();
        started = true;
        startProgram();
        return;
    }
    if (type == "resume") {
        // No session outlives its socket yet: every secret names none.
        send(true, nlohmann::json{{"type", "ended"}, {"reason", "gone"}}.dump());
    }
    finish(SessionEnd::StartFailed);
}

void WebSession::startProgram() {
    try {
        id = std::to_string(server.nextSessionNumber++);
        secret = newSecret();
        copyKey = newSecret();
        folder = std::make_shared<CopyFolder>(server.copyWatcher, server.workFolder, "session-" + id);
        server.copies.add(id, copyKey, folder);
        ChildSpec launch;
        launch.program = server.program;
        launch.arguments = {"--database", server.options.database, "--printer", folder->printerPath()};
        launch.folder = folder->path();
        launch.environment = programEnvironment(folder->path());
        PtyChild launched = startInPty(launch);
        child = launched.pid;
        pty.assign(launched.master.get());
        launched.master.release();
    } catch (...) {
        // At a limit of the machine the page hears that the service is full
        // and the log names the limit.
        const StartFailure failure = describeStartFailure(std::current_exception());
        std::fprintf(stderr, "%s\n", failure.logLine.c_str());
        send(true, failure.pageMessage);
        finish(SessionEnd::StartFailed);
        return;
    }
    std::fprintf(stderr, "quendar-web: session started, %zu live\n", server.liveSessions());
    std::weak_ptr<WebSession> weak = weak_from_this();
    folder->onCopy = [weak](std::size_t count) {
        if (auto self = weak.lock())
            self->send(true, nlohmann::json{{"type", "copies"}, {"count", count}}.dump());
    };
    send(true, nlohmann::json{{"type", "session"}, {"id", id}, {"secret", secret}, {"copyKey", copyKey}, {"grace", 0}}
                   .dump());
    armIdleTimer();
    readTerminal();
    readBrowser();
}

void WebSession::armIdleTimer() {
    idle.expires_after(server.options.idleTimeout);
    idle.async_wait([weak = weak_from_this()](const boost::system::error_code& ec) {
        if (ec) return;
        if (auto self = weak.lock()) self->finish(SessionEnd::IdleTimeout);
    });
}

void WebSession::readTerminal() {
    pty.async_read_some(asio::buffer(fromTerminal),
                        [self = shared_from_this()](const boost::system::error_code& ec, std::size_t n) {
                            if (self->ending) return;
                            if (ec) {
                                // EIO: the program has gone and its terminal with it.
                                self->finish(SessionEnd::ProgramEnded);
                                return;
                            }
                            self->send(false, std::string(self->fromTerminal.data(), n));
                            if (self->outbox.size() >= outboxLimit)
                                self->terminalPaused = true;
                            else
                                self->readTerminal();
                        });
}

void WebSession::readBrowser() {
    socket.async_read(fromBrowser, [self = shared_from_this()](beast::error_code ec, std::size_t n) {
        if (ec) {
            // Closed, broken or an oversized message: the tab's session is over.
            self->finish(SessionEnd::TabClosed);
            return;
        }
        if (self->ending) return;
        if (!self->started) {
            if (self->socket.got_text()) {
                const std::string message = beast::buffers_to_string(self->fromBrowser.data());
                self->fromBrowser.consume(self->fromBrowser.size());
                // A new session starts reading the page by itself.
                self->greeted(message);
            } else
                self->finish(SessionEnd::StartFailed);
            return;
        }
        if (self->socket.got_text()) {
            // Nothing the page says after its greeting changes the session.
            self->fromBrowser.consume(self->fromBrowser.size());
            self->readBrowser();
            return;
        }
        self->armIdleTimer();
        if (!self->inputLimit.take(n, InputLimit::Clock::now())) {
            // Typed faster than any person types: dropped, as a full keyboard buffer would.
            self->fromBrowser.consume(self->fromBrowser.size());
            self->readBrowser();
            return;
        }
        asio::async_write(self->pty, self->fromBrowser.data(),
                          [self](const boost::system::error_code& written, std::size_t) {
                              self->fromBrowser.consume(self->fromBrowser.size());
                              if (written) {
                                  if (!self->ending) self->finish(SessionEnd::ProgramEnded);
                                  return;
                              }
                              self->readBrowser();
                          });
    });
}

void WebSession::send(bool text, std::string bytes) {
    if (closeSent) return;
    outbox.push_back({text, std::move(bytes)});
    if (!writing) writeNext();
}

void WebSession::writeNext() {
    writing = true;
    socket.text(outbox.front().text);
    socket.async_write(asio::buffer(outbox.front().bytes),
                       [self = shared_from_this()](beast::error_code ec, std::size_t) {
                           if (ec) {
                               self->writing = false;
                               self->outbox.clear();
                               self->finish(SessionEnd::TabClosed);
                               return;
                           }
                           self->outbox.pop_front();
                           if (!self->outbox.empty()) {
                               self->writeNext();
                               return;
                           }
                           self->writing = false;
                           if (self->ending)
                               self->closeSocket();
                           else if (self->terminalPaused) {
                               self->terminalPaused = false;
                               self->readTerminal();
                           }
                       });
}

void WebSession::finish(SessionEnd why) {
    if (ending) return;
    ending = true;
    endedBy = why;
    idle.cancel();
    boost::system::error_code ignored;
    pty.cancel(ignored);
    if (why == SessionEnd::TabClosed) {
        beast::get_lowest_layer(socket).socket().close(ignored);
        return;
    }
    // The program closed its last copy before it went: count it before saying so.
    if (why == SessionEnd::ProgramEnded && folder) folder->settle();
    if (why != SessionEnd::StartFailed)
        send(true, nlohmann::json{{"type", "ended"}, {"reason", reasonName(why)}}.dump());
    if (!writing) closeSocket();
}

void WebSession::closeSocket() {
    if (closeSent) return;
    closeSent = true;
    socket.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) {
        boost::system::error_code ignored;
        beast::get_lowest_layer(self->socket).socket().close(ignored);
    });
}

}  // namespace quendar::web
