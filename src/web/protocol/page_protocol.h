// The page protocol: every text message the server sends a page, and the
// greeting it takes from one, built and read here alone (web/PROTOCOL.md
// lists them for the page's side). Text messages are JSON objects whose
// "type" comes first; binary messages are the terminal's bytes, unchanged,
// both ways, and are no business of this file.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quendar::web {

// Why a page hears that its session ended ("ended", with "reason").
enum class EndReason {
    Program,  // the program ended
    Idle,     // no key for the idle time-out
    Server,   // the server stopped
    Gone,     // a page came back for a session that is no longer there
    Failed,   // the program could not be started
};

// The reason as the page reads it.
const char* reasonName(EndReason reason);

// A session began: its public id, the secret that takes it back, the key of
// its printed copies, how long it waits for a page that went away, and how
// long its copies are kept once it has ended (seconds).
std::string sessionMessage(std::string_view id, std::string_view secret, std::string_view copyKey, long grace,
                           long keepCopies);
// A page that came back has its session again (no secret: it holds it).
std::string resumedMessage(std::string_view id, std::string_view copyKey, std::size_t copies, long grace,
                           long keepCopies);
// The number of printed copies now.
std::string copiesMessage(std::size_t count);
// The session ends for want of a key in `seconds` unless one comes.
std::string idleWarningMessage(long seconds);
// `bytes` of keys were not typed: they came faster than any person types.
std::string droppedMessage(std::size_t bytes);
// Another page took the session over.
std::string takenMessage();
std::string endedMessage(EndReason reason);
// No room: the server holds `max` sessions; nothing when a limit of the
// machine was met instead.
std::string fullMessage(std::optional<int> max = std::nullopt);
// The client holds or started as many sessions as it may.
std::string limitedMessage();
// The server is draining: try again in a moment.
std::string restartingMessage();

// Every type of message the server sends, every reason of "ended", and
// every type of message a page sends.
std::span<const std::string_view> serverMessageTypes();
std::span<const EndReason> endReasons();
std::span<const std::string_view> pageMessageTypes();

// The page's first message: "hello" starts a session, "resume" with a
// secret takes one back; anything else is no greeting.
struct PageGreeting {
    enum class Kind { Hello, Resume, None };
    Kind kind = Kind::None;
    std::string secret;  // of a resume
};

PageGreeting readGreeting(bool text, std::string_view message);

// After its greeting a page sends text only to say "still-here": its
// visitor is at the page, which counts as a key for the idle limit.
bool saysStillHere(bool text, std::string_view message);

}  // namespace quendar::web
