// The host and origin rules of the door.
#include "web/http/origin.h"

#include <algorithm>
#include <cctype>

namespace quendar::web {

namespace {

// Decides by comparing text whether a request may be answered: hostServed holds the Host header
// against the listener's own names and then the allowed list, and originMatchesHost holds Origin
// against Host. Neither keeps state, and a host that does not parse matches nothing.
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

}  // namespace

bool hostServed(std::string_view host, std::string_view listenHost, unsigned short port,
                const std::vector<std::string>& allowed) {
    const auto asked = parseHostName(host);
    if (!asked) return false;
    const unsigned short askedPort = asked->port.value_or(80);
    // An IPv6 listen address gets the brackets a Host header puts round it: "::1" becomes "[::1]".
    const std::string listenName =
        listenHost.find(':') != std::string_view::npos ? "[" + lower(listenHost) + "]" : lower(listenHost);
    for (const std::string_view own : {std::string_view(listenName), std::string_view("localhost"),
                                       std::string_view("127.0.0.1"), std::string_view("[::1]")})
        if (asked->name == own && askedPort == port) return true;
    for (const std::string& name : allowed) {
        const auto served = parseHostName(name);
        // An allowed name with no port takes any port, so behind a proxy the asked port may differ
        // from the listener's; an entry that does not parse is passed over.
        if (served && served->name == asked->name && (!served->port || served->port == askedPort)) return true;
    }
    return false;
}

bool originMatchesHost(std::string_view origin, std::string_view host) {
    std::string_view rest;
    if (origin.starts_with("http://")) rest = origin.substr(7);
    else if (origin.starts_with("https://")) rest = origin.substr(8);
    else return false;
    if (rest.empty() || host.empty()) return false;
    // An origin is scheme, host and port only: anything more is not one.
    if (rest.find_first_of("/?#@ ") != std::string_view::npos) return false;
    return sameText(rest, host);
}

}  // namespace quendar::web
