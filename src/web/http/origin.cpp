// The host and origin rules of the door.
#include "web/http/origin.h"

#include <algorithm>
#include <cctype>

namespace quendar::web {

namespace {

bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool nameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

}  // namespace

std::optional<HostName> parseHostName(std::string_view text) {
    std::string_view name;
    std::string_view port;
    bool hasPort = false;
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        name = text.substr(0, close + 1);
        const std::string_view inside = name.substr(1, name.size() - 2);
        if (inside.empty() || inside.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos)
            return std::nullopt;
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return std::nullopt;
            port = rest.substr(1);
            hasPort = true;
        }
    } else {
        const auto colon = text.find(':');
        name = text.substr(0, colon);
        if (colon != std::string_view::npos) {
            port = text.substr(colon + 1);
            hasPort = true;
        }
        if (name.ends_with('.')) name.remove_suffix(1);
        if (name.empty() || !std::all_of(name.begin(), name.end(), nameCharacter)) return std::nullopt;
    }
    HostName parsed{lower(name), std::nullopt};
    if (hasPort) {
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        unsigned value = 0;
        for (char c : port) value = value * 10 + static_cast<unsigned>(c - '0');
        if (value == 0 || value > 65535) return std::nullopt;
        parsed.port = static_cast<unsigned short>(value);
    }
    return parsed;
}

bool hostServed(std::string_view host, std::string_view listenHost, unsigned short port,
                const std::vector<std::string>& allowed) {
    const auto asked = parseHostName(host);
    if (!asked) return false;
    const unsigned short askedPort = asked->port.value_or(80);
    const std::string listenName =
        listenHost.find(':') != std::string_view::npos ? "[" + lower(listenHost) + "]" : lower(listenHost);
    for (const std::string_view own : {std::string_view(listenName), std::string_view("localhost"),
                                       std::string_view("127.0.0.1"), std::string_view("[::1]")})
        if (asked->name == own && askedPort == port) return true;
    for (const std::string& name : allowed) {
        const auto served = parseHostName(name);
        if (served && served->name == asked->name && (!served->port || served->port == askedPort)) return true;
    }
    return false;
}

bool originMatchesHost(std::string_view origin, std::string_view host) {
    std::string_view rest;
    if (origin.starts_with("http://"))
        rest = origin.substr(7);
    else if (origin.starts_with("https://"))
        rest = origin.substr(8);
    else
        return false;
    if (rest.empty() || host.empty()) return false;
    // An origin is scheme, host and port only: anything more is not one.
    if (rest.find_first_of("/?#@ ") != std::string_view::npos) return false;
    return sameText(rest, host);
}

}  // namespace quendar::web
