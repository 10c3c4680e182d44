// The page protocol's messages as JSON text.
#include "web/protocol/page_protocol.h"

#include <array>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <utility>

namespace quendar::web {

namespace {

using Message = nlohmann::ordered_json;

// Builds the server's text messages as compact JSON and reads what a page says in text. The
// builders pass their fields to `message`, which puts "type" first; the readers parse without
// exceptions, so malformed text or a binary message simply counts as no known type. The three
// tables back the spans handed out at the end, and nothing ties them to the builders: a new
// message or reason must be added to its table as well. Nothing is kept between calls.
constexpr std::array<std::string_view, 10> types{"session", "resumed", "copies", "idle-warning", "dropped",
                                                 "taken",   "ended",   "full",   "limited",      "restarting"};
constexpr std::array<std::string_view, 3> pageTypes{"hello", "resume", "still-here"};
constexpr std::array reasons{EndReason::Program, EndReason::Idle, EndReason::Server, EndReason::Gone,
                             EndReason::Failed};

// A message of `type` with `fields` after it, in their order.
std::string message(const char* type, std::initializer_list<std::pair<const char*, Message>> fields = {}) {
    // The ordered JSON type keeps fields as they were added, where the default one would sort them
    // by name: a count of 3 copies gives {"type":"copies","count":3}.
    Message m{{"type", type}};
    for (const auto& [name, value] : fields) m[name] = value;
    // Throws if a string field is not valid UTF-8.
    return m.dump();
}

// The "type" of a text message that is a JSON object, or "".
std::string typeOf(bool text, std::string_view message) {
    // With exceptions off, bad JSON yields a discarded value, which is no object and so ends as ""
    // below.
    const auto json = text ? nlohmann::json::parse(message, nullptr, false) : nlohmann::json();
    // The order of the tests matters: a const JSON object may not be indexed by a name it lacks.
    return json.is_object() && json.contains("type") && json["type"].is_string() ? json["type"].get<std::string>()
                                                                                 : std::string();
}

}  // namespace

const char* reasonName(EndReason reason) {
    switch (reason) {
        case EndReason::Program: return "program";
        case EndReason::Idle: return "idle";
        case EndReason::Server: return "server";
        case EndReason::Gone: return "gone";
        case EndReason::Failed: return "failed";
    }
    // Reached only by a value outside the enumerators; without a default case the compiler can
    // warn when a new reason is not handled.
    return "failed";
}

std::string sessionMessage(std::string_view id, std::string_view secret, std::string_view copyKey, long grace,
                           long keepCopies) {
    return message(
        "session",
        {{"id", id}, {"secret", secret}, {"copyKey", copyKey}, {"grace", grace}, {"keepCopies", keepCopies}});
}

std::string resumedMessage(std::string_view id, std::string_view copyKey, std::size_t copies, long grace,
                           long keepCopies) {
    return message(
        "resumed",
        {{"id", id}, {"copyKey", copyKey}, {"copies", copies}, {"grace", grace}, {"keepCopies", keepCopies}});
}

std::string copiesMessage(std::size_t count) { return message("copies", {{"count", count}}); }

std::string idleWarningMessage(long seconds) { return message("idle-warning", {{"seconds", seconds}}); }

std::string droppedMessage(std::size_t bytes) { return message("dropped", {{"bytes", bytes}}); }

std::string takenMessage() { return message("taken"); }

std::string endedMessage(EndReason reason) { return message("ended", {{"reason", reasonName(reason)}}); }

// Tests whether a number was given, not its value: a max of 0 still gives {"type":"full","max":0}.
std::string fullMessage(std::optional<int> max) { return max ? message("full", {{"max", *max}}) : message("full"); }

std::string limitedMessage() { return message("limited"); }

std::string restartingMessage() { return message("restarting"); }

// The span looks at a constant of static lifetime, so callers may keep it.
std::span<const std::string_view> serverMessageTypes() { return types; }

std::span<const EndReason> endReasons() { return reasons; }

std::span<const std::string_view> pageMessageTypes() { return pageTypes; }

PageGreeting readGreeting(bool text, std::string_view message) {
    const auto json = text ? nlohmann::json::parse(message, nullptr, false) : nlohmann::json();
    const auto field = [&json](const char* name) {
        return json.is_object() && json.contains(name) && json[name].is_string() ? json[name].get<std::string>()
                                                                                 : std::string();
    };
    const std::string type = field("type");
    if (type == "hello") return {PageGreeting::Kind::Hello, {}};
    // A secret that is absent or not a string still reads as Resume, with an empty secret; the
    // caller has to check it.
    if (type == "resume") return {PageGreeting::Kind::Resume, field("secret")};
    return {};
}

bool saysStillHere(bool text, std::string_view message) { return typeOf(text, message) == "still-here"; }

}  // namespace quendar::web
