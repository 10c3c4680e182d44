// A tab's session: the program in its pseudo-terminal, bytes both ways, and
// the page that holds it, which may go and come back.
#include "web/session/web_session.h"

#include <signal.h>

#include <algorithm>
#include <boost/asio/write.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <cstdio>
#include <optional>

#include "web/process/start_failure.h"
#include "web/protocol/page_protocol.h"
#include "web/secrets/session_secret.h"

namespace quendar::web {

namespace asio = boost::asio;
namespace beast = boost::beast;

namespace {

// Terminal output waiting to go to the page, in messages, before the
// terminal is read again: the program slows down rather than the server
// filling up.
constexpr std::size_t outboxLimit = 4;

// What the page is told for an end it hears of; nothing for the others.
std::optional<EndReason> pageReason(SessionEnd why) {
    switch (why) {
        case SessionEnd::ProgramEnded: return EndReason::Program;
        case SessionEnd::IdleTimeout: return EndReason::Idle;
        case SessionEnd::ServerStopping: return EndReason::Server;
        default: return std::nullopt;
    }
}

// How long before the idle limit the page is warned: two minutes, or half
// of a shorter limit.
std::chrono::seconds idleWarningLead(std::chrono::seconds limit) {
    return std::min(std::chrono::seconds(120), limit / 2);
}

std::vector<std::string> programEnvironment(const std::string& folder) {
    return {
        "TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + folder,
    };
}

}  // namespace

const char* endName(SessionEnd why) {
    switch (why) {
        case SessionEnd::TabClosed: return "tab closed";
        case SessionEnd::GraceOver: return "grace over";
        case SessionEnd::MadeRoom: return "made room";
        case SessionEnd::ProgramEnded: return "program";
        case SessionEnd::IdleTimeout: return "idle";
        case SessionEnd::ServerStopping: return "server";
        case SessionEnd::StartFailed: return "start failed";
    }
    return "tab closed";
}

WebSession::WebSession(SessionContext& shared, SessionHolder& heldBy, std::uint64_t number, asio::ip::address from,
                       SessionQuota::Ticket place)
    : id(std::to_string(number)),
      context(shared),
      holder(heldBy),
      client(from),
      quota(std::move(place)),
      began(std::chrono::steady_clock::now()),
      pty(shared.io),
      idle(shared.io),
      idleWarning(shared.io),
      grace(shared.io),
      inputLimit(shared.options.inputBytesPerSecond, shared.options.inputBytesPerSecond, InputLimit::Clock::now()) {}

WebSession::~WebSession() {
    boost::system::error_code ignored;
    // Closing the terminal's master side hangs up the program's terminal; the
    // reaper sends SIGHUP as well and waits for it.
    pty.close(ignored);
    if (child > 0) context.reaper.hangUp(child);
    detach();
    if (folder) {
        folder->onCopy = nullptr;
        // Nobody holds the key of a tab that went away, and a program that
        // ended without a copy left nothing to fetch: its files go now.
        if (endedBy == SessionEnd::TabClosed || endedBy == SessionEnd::GraceOver || endedBy == SessionEnd::MadeRoom ||
            endedBy == SessionEnd::StartFailed || (endedBy == SessionEnd::ProgramEnded && folder->copies().empty()))
            context.copies.removeNow(id);
        else context.copies.removeAfter(id, context.options.keepCopies);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::string how = endName(endedBy);
    if (!failure.empty()) how += " (" + failure + ")";
    std::fprintf(stderr, "session %s ended client %s after %.1f s: %s\n", id.c_str(), client.to_string().c_str(),
                 seconds, how.c_str());
    ++context.metrics.sessionsEnded[endName(endedBy)];
    holder.gone(this);
}

void WebSession::start(std::shared_ptr<PageSocket> first) {
    try {
        secret = newSecret();
        copyKey = newSecret();
        folder = std::make_shared<CopyFolder>(context.copyWatcher, context.workFolder, "session-" + id);
        context.copies.add(id, copyKey, folder);
        ChildSpec launch;
        launch.program = context.program;
        launch.arguments = {"--database",          context.options.database, "--printer",
                            folder->printerPath(), "--printer-encoding",     "utf-8"};
        launch.folder = folder->path();
        launch.environment = programEnvironment(folder->path());
        launch.maxFileBytes = context.options.maxCopyBytes;
        launch.reach = sessionReach(context.program, context.options.database, folder->path(), folder->printerPath());
        PtyChild launched = startInPty(launch);
        child = launched.pid;
        pty.assign(launched.master.get());
        launched.master.release();
    } catch (...) {
        // At a limit of the machine the page hears that the service is full
        // and the log names the limit.
        const StartFailure failed = describeStartFailure(std::current_exception());
        std::fprintf(stderr, "%s\n", failed.logLine.c_str());
        failure = failed.logLine;
        first->send(true, failed.pageMessage);
        first->close();
        finish(SessionEnd::StartFailed);
        return;
    }
    started = true;
    ++context.metrics.sessionsStarted;
    std::fprintf(stderr, "session %s started client %s\n", id.c_str(), client.to_string().c_str());
    std::weak_ptr<WebSession> weak = weak_from_this();
    folder->onCopy = [weak](std::size_t count) {
        auto self = weak.lock();
        if (!self) return;
        ++self->context.metrics.copiesPrinted;
        if (self->page) self->page->send(true, copiesMessage(count));
    };
    first->send(true, sessionMessage(id, secret, copyKey, static_cast<long>(context.options.resumeGrace.count()),
                                     static_cast<long>(context.options.keepCopies.count())));
    attach(std::move(first));
    armIdleTimer();
    readTerminal();
}

bool WebSession::heldBy(std::string_view candidate) const {
    return started && !ending && sameSecret(secret, candidate);
}

void WebSession::resume(std::shared_ptr<PageSocket> back) {
    if (page) {
        page->forget();
        page->send(true, takenMessage());
        page->close();
        page.reset();
    }
    grace.cancel();
    back->send(true, resumedMessage(id, copyKey, folder ? folder->copies().size() : 0,
                                    static_cast<long>(context.options.resumeGrace.count()),
                                    static_cast<long>(context.options.keepCopies.count())));
    attach(std::move(back));
    // The program paints its whole screen again, as after a change of window
    // size: the page has reset its terminal and shows what follows.
    if (child > 0) ::kill(-child, SIGWINCH);
}

void WebSession::attach(std::shared_ptr<PageSocket> next) {
    page = std::move(next);
    page->handTo(weak_from_this());
    // A key still on its way to the program is written first; the page is
    // read once it is.
    if (!writingToProgram) page->read();
    if (terminalPaused) onPageDrained();
}

void WebSession::detach() {
    if (!page) return;
    page->forget();
    page.reset();
}

void WebSession::armIdleTimer() {
    idle.expires_after(context.options.idleTimeout);
    idle.async_wait(beast::bind_front_handler(&WebSession::onIdle, shared_from_this()));
    const auto lead = idleWarningLead(context.options.idleTimeout);
    if (lead.count() == 0) return;
    idleWarning.expires_after(context.options.idleTimeout - lead);
    idleWarning.async_wait(beast::bind_front_handler(&WebSession::onIdleWarning, shared_from_this()));
}

void WebSession::onIdle(const boost::system::error_code& ec) {
    if (!ec) finish(SessionEnd::IdleTimeout);
}

void WebSession::onIdleWarning(const boost::system::error_code& ec) {
    if (ec || ending || !page) return;
    const auto left = idleWarningLead(context.options.idleTimeout);
    page->send(true, idleWarningMessage(static_cast<long>(left.count())));
}

void WebSession::readTerminal() {
    if (terminalReading || ending) return;
    terminalReading = true;
    pty.async_read_some(asio::buffer(fromTerminal),
                        beast::bind_front_handler(&WebSession::onTerminalRead, shared_from_this()));
}

void WebSession::onTerminalRead(const boost::system::error_code& ec, std::size_t n) {
    terminalReading = false;
    if (ending) return;
    if (ec) {
        // EIO: the program has gone and its terminal with it.
        finish(SessionEnd::ProgramEnded);
        return;
    }
    context.metrics.bytesFromPrograms += n;
    earlyOutput.add(std::string_view(fromTerminal.data(), n), std::chrono::steady_clock::now() - began);
    if (!page) {
        // No page to show it to: the page that comes back gets the whole
        // screen painted again, so what is written meanwhile is not kept.
        readTerminal();
        return;
    }
    page->send(false, std::string(fromTerminal.data(), n));
    if (page->queued() >= outboxLimit) terminalPaused = true;
    else readTerminal();
}

void WebSession::onPageDrained() {
    if (!terminalPaused) return;
    terminalPaused = false;
    readTerminal();
}

void WebSession::onPageMessage(bool text, std::string_view bytes) {
    // After its greeting the page says only that its visitor is still
    // there, which counts as a key for the idle limit; an empty message is
    // no key.
    if (text) {
        if (saysStillHere(text, bytes)) armIdleTimer();
        page->read();
        return;
    }
    if (bytes.empty()) {
        page->read();
        return;
    }
    if (!inputLimit.take(bytes.size(), InputLimit::Clock::now())) {
        // Typed faster than any person types: dropped, as a full keyboard
        // buffer would, and the page told how much was not typed.
        page->send(true, droppedMessage(bytes.size()));
        page->read();
        return;
    }
    armIdleTimer();
    context.metrics.bytesToPrograms += bytes.size();
    toProgram.assign(bytes);
    writingToProgram = true;
    asio::async_write(pty, asio::buffer(toProgram),
                      beast::bind_front_handler(&WebSession::onProgramWritten, shared_from_this()));
}

void WebSession::onProgramWritten(const boost::system::error_code& ec, std::size_t) {
    writingToProgram = false;
    if (ending) return;
    if (ec) {
        finish(SessionEnd::ProgramEnded);
        return;
    }
    if (page) page->read();
}

void WebSession::onPageClosed() {
    page.reset();
    if (ending) return;
    // During a drain no page comes back to this server: the session ends.
    if (context.options.resumeGrace.count() == 0 || holder.draining()) {
        finish(SessionEnd::TabClosed);
        return;
    }
    // The program waits for its page to come back, for the grace at most.
    if (terminalPaused) {
        terminalPaused = false;
        readTerminal();
    }
    grace.expires_after(context.options.resumeGrace);
    grace.async_wait(beast::bind_front_handler(&WebSession::onGraceOver, shared_from_this()));
}

void WebSession::onGraceOver(const boost::system::error_code& ec) {
    if (!ec && !page) finish(SessionEnd::GraceOver);
}

void WebSession::finish(SessionEnd why) {
    if (ending) return;
    const auto self = shared_from_this();
    ending = true;
    endedBy = why;
    // Its client's place is free from now: a new session may take it.
    quota.release();
    idle.cancel();
    idleWarning.cancel();
    grace.cancel();
    boost::system::error_code ignored;
    pty.cancel(ignored);
    // The program closed its last copy before it went: count it before saying so.
    if (why == SessionEnd::ProgramEnded && folder) folder->settle();
    // A program gone within its first second could not start: its last words say why.
    if (why == SessionEnd::ProgramEnded && failure.empty() &&
        std::chrono::steady_clock::now() - began < EarlyOutput::window)
        failure = lastPrintedLine(earlyOutput.tail);
    if (page) {
        if (const auto reason = pageReason(why)) page->send(true, endedMessage(*reason));
        page->close();
        detach();
    }
    holder.release(this);
}

}  // namespace quendar::web
