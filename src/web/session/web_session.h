// One browser tab's session: the program in its pseudo-terminal, its folder
// of printed copies, and the page's WebSocket while there is one. The
// session outlives its socket for the resume grace: a page that comes back
// with the session's secret within it takes the same program back, and a
// second page with the secret takes it over from the first. Its destructor
// is the only place the program and the folder are released, so every way a
// session ends gives the program its SIGHUP and has it reaped.
//
// Binary messages carry the terminal's bytes, unchanged, both ways; the
// text messages are the page protocol's (web/protocol/page_protocol.h). A
// session warns its page before the idle limit ends it, and the page's
// "still-here" counts as a key. Its client's place is given back as soon as
// it ends, before its page and program are done with.
#pragma once

#include <sys/types.h>

#include <array>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "web/context/session_context.h"
#include "web/copies/printed_copies.h"
#include "web/limits/input_limit.h"
#include "web/session/early_output.h"
#include "web/session/page_socket.h"
#include "web/limits/session_quota.h"

namespace quendar::web {

enum class SessionEnd { TabClosed, GraceOver, MadeRoom, ProgramEnded, IdleTimeout, ServerStopping, StartFailed };

// How the log names an end.
const char* endName(SessionEnd why);

class WebSession;

// What holds the sessions: told when one begins its end, and when it is
// gone; asked whether the server drains, when no page comes back to it.
class SessionHolder {
public:
    virtual bool draining() const = 0;
    virtual void release(WebSession* session) = 0;
    virtual void gone(WebSession* session) = 0;

protected:
    ~SessionHolder() = default;
};

class WebSession : public PageOwner, public std::enable_shared_from_this<WebSession> {
public:
    WebSession(SessionContext& context, SessionHolder& holder, std::uint64_t number, boost::asio::ip::address client,
               SessionQuota::Ticket quota);
    ~WebSession();
    WebSession(const WebSession&) = delete;
    WebSession& operator=(const WebSession&) = delete;

    // Starts the program and gives the session to `page`. On failure the
    // page is told and the session ends.
    void start(std::shared_ptr<PageSocket> page);
    // Whether `secret` takes this session back.
    bool heldBy(std::string_view secret) const;
    // Gives the session to a page that came back; a page that still holds
    // it is told that it was taken.
    void resume(std::shared_ptr<PageSocket> page);
    // Begins the session's end (idempotent).
    void finish(SessionEnd why);

    // Running, but without a page: its tab has gone, for now or for good.
    bool waitingForPage() const { return started && !ending && !page; }
    const boost::asio::ip::address& clientAddress() const { return client; }
    std::chrono::steady_clock::time_point startedAt() const { return began; }

    const std::string id;  // public: the session number

private:
    void attach(std::shared_ptr<PageSocket> page);
    void detach();
    void readTerminal();
    void onTerminalRead(const boost::system::error_code& ec, std::size_t bytes);
    // A key from the page goes to the program's terminal.
    void onPageMessage(bool text, std::string_view bytes) override;
    void onProgramWritten(const boost::system::error_code& ec, std::size_t bytes);
    void onPageClosed() override;
    void onPageDrained() override;
    void armIdleTimer();
    void onIdle(const boost::system::error_code& ec);
    void onIdleWarning(const boost::system::error_code& ec);
    void onGraceOver(const boost::system::error_code& ec);

    SessionContext& context;
    SessionHolder& holder;
    boost::asio::ip::address client;
    SessionQuota::Ticket quota;  // its client's place, given back when it ends
    std::chrono::steady_clock::time_point began;
    std::shared_ptr<PageSocket> page;  // none while the page is away
    boost::asio::posix::stream_descriptor pty;
    pid_t child = -1;

    std::string secret;   // takes the session back
    std::string copyKey;  // reaches its printed copies
    std::shared_ptr<CopyFolder> folder;
    boost::asio::steady_timer idle;
    boost::asio::steady_timer idleWarning;
    boost::asio::steady_timer grace;
    InputLimit inputLimit;
    std::array<char, 4096> fromTerminal{};
    EarlyOutput earlyOutput;  // its first second's words, for the log
    std::string toProgram;
    bool terminalReading = false;
    bool terminalPaused = false;
    bool writingToProgram = false;
    bool started = false;
    bool ending = false;
    SessionEnd endedBy = SessionEnd::TabClosed;
    std::string failure;  // why the start failed
};

}  // namespace quendar::web
