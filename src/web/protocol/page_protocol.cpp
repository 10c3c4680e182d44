// The page protocol's messages as JSON text.
#include "web/protocol/page_protocol.h"

#include <array>
#include <nlohmann/json.hpp>

namespace quendar::web {

namespace {

using Message = nlohmann::ordered_json;

constexpr std::array<std::string_view, 10> types{"session", "resumed", "copies",  "idle-warning", "dropped",
                                                 "taken",   "ended",   "full",    "limited",      "restarting"};
constexpr std::array<std::string_view, 3> pageTypes{"hello", "resume", "still-here"};
constexpr std::array reasons{EndReason::Program, EndReason::Idle, EndReason::Server, EndReason::Gone,
                             EndReason::Failed};

Message typed(const char* type) { return Message{{"type", type}}; }

// The "type" of a text message that is a JSON object, or "".
std::string typeOf(bool text, std::string_view message) {
    const auto json = text ? nlohmann::json::parse(message, nullptr, false) : nlohmann::json();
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
    return "failed";
}

std::string sessionMessage(std::string_view id, std::string_view secret, std::string_view copyKey, long grace,
                           long keepCopies) {
    Message m = typed("session");
    m["id"] = id;
    m["secret"] = secret;
    m["copyKey"] = copyKey;
    m["grace"] = grace;
    m["keepCopies"] = keepCopies;
    return m.dump();
}

std::string resumedMessage(std::string_view id, std::string_view copyKey, std::size_t copies, long grace,
                           long keepCopies) {
    Message m = typed("resumed");
    m["id"] = id;
    m["copyKey"] = copyKey;
    m["copies"] = copies;
    m["grace"] = grace;
    m["keepCopies"] = keepCopies;
    return m.dump();
}

std::string copiesMessage(std::size_t count) {
    Message m = typed("copies");
    m["count"] = count;
    return m.dump();
}

std::string idleWarningMessage(long seconds) {
    Message m = typed("idle-warning");
    m["seconds"] = seconds;
    return m.dump();
}

std::string droppedMessage(std::size_t bytes) {
    Message m = typed("dropped");
    m["bytes"] = bytes;
    return m.dump();
}

std::string takenMessage() { return typed("taken").dump(); }

std::string endedMessage(EndReason reason) {
    Message m = typed("ended");
    m["reason"] = reasonName(reason);
    return m.dump();
}

std::string fullMessage(std::optional<int> max) {
    Message m = typed("full");
    if (max) m["max"] = *max;
    return m.dump();
}

std::string limitedMessage() { return typed("limited").dump(); }

std::string restartingMessage() { return typed("restarting").dump(); }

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
    if (type == "resume") return {PageGreeting::Kind::Resume, field("secret")};
    return {};
}

bool saysStillHere(bool text, std::string_view message) { return typeOf(text, message) == "still-here"; }

}  // namespace quendar::web
