// Taking a host name with its optional port apart.
#include "web/options/host_name.h"

#include <algorithm>
#include <cctype>

namespace quendar::web {

namespace {

// Splits the text into name and port, checks the characters of each and returns nothing at the
// first mismatch. A bracketed name runs to its closing bracket, so the colons inside are not taken
// for the port's; any other name ends at its first colon.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool nameCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_'; }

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
            // Tells "[::1]:" from "[::1]": the first has an empty port and is refused below.
            hasPort = true;
        }
    } else {
        const auto colon = text.find(':');
        name = text.substr(0, colon);
        if (colon != std::string_view::npos) {
            port = text.substr(colon + 1);
            hasPort = true;
        }
        // Done after the port is cut off, so "Example.org.:8080" gives "example.org" and 8080. A
        // lone "." becomes empty and is refused next.
        if (name.ends_with('.')) name.remove_suffix(1);
        if (name.empty() || !std::all_of(name.begin(), name.end(), nameCharacter)) return std::nullopt;
    }
    HostName parsed{lower(name), std::nullopt};
    if (hasPort) {
        // Five digits at most keep the sum below 100000, so it cannot overflow before the range
        // check.
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        unsigned value = 0;
        for (char c : port) value = value * 10 + static_cast<unsigned>(c - '0');
        if (value == 0 || value > 65535) return std::nullopt;
        parsed.port = static_cast<unsigned short>(value);
    }
    return parsed;
}

}  // namespace quendar::web
