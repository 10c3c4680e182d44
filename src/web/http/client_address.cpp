// The client of a connection, directly or through a trusted proxy.
#include "web/http/client_address.h"

#include <algorithm>
#include <string>

namespace quendar::web {

namespace ip = boost::asio::ip;

ip::address normalised(const ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped()) return ip::make_address_v4(ip::v4_mapped, address.to_v6());
    return address;
}

std::optional<ip::address> forwardedEntry(std::string_view entry) {
    while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t')) entry.remove_prefix(1);
    while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t')) entry.remove_suffix(1);
    // For "[2001:db8::1]:443" the bracket closes at 12, the rest is ":443" and the 11 characters
    // between the brackets remain. A colon without digits, or other text after the bracket,
    // refuses the entry.
    if (entry.starts_with('[')) {
        const auto close = entry.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view rest = entry.substr(close + 1);
        if (!rest.empty() && (rest.front() != ':' || rest.size() == 1 ||
                              rest.find_first_not_of("0123456789", 1) != std::string_view::npos))
            return std::nullopt;
        entry = entry.substr(1, close - 1);
    } else if (std::count(entry.begin(), entry.end(), ':') == 1) {
        // An IPv4 address with its port.
        const auto colon = entry.find(':');
        // Exactly one colon marks a port, as a bare IPv6 address has at least two and must not be
        // cut.
        const std::string_view port = entry.substr(colon + 1);
        if (port.empty() || port.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
        entry = entry.substr(0, colon);
    }
    // The error code form makes bad or empty text yield nothing instead of throwing on a header
    // the sender controls.
    boost::system::error_code bad;
    const auto address = ip::make_address(std::string(entry), bad);
    if (bad) return std::nullopt;
    return normalised(address);
}

bool isTrustedProxy(const ip::address& peer, const std::vector<ip::address>& trustedProxies) {
    // Both sides are normalised, so either spelling of an IPv4 proxy matches.
    const ip::address from = normalised(peer);
    return std::any_of(trustedProxies.begin(), trustedProxies.end(),
                       [&](const ip::address& proxy) { return normalised(proxy) == from; });
}

ip::address clientAddress(const ip::address& peer, const std::vector<std::string_view>& forwardedFor,
                          const std::vector<ip::address>& trustedProxies) {
    const ip::address from = normalised(peer);
    // The empty check also guards back() below.
    if (!isTrustedProxy(peer, trustedProxies) || forwardedFor.empty()) return from;
    const std::string_view last = forwardedFor.back();
    // Only the text after the last comma of the last header counts: from "a, b" it is " b", whose
    // space forwardedEntry() trims.
    const auto comma = last.rfind(',');
    const auto entry = forwardedEntry(comma == std::string_view::npos ? last : last.substr(comma + 1));
    // A proxy that named no address speaks for itself.
    return entry ? *entry : from;
}

// The views point into the request's own fields, so the request must outlive them and stay
// unchanged.
std::vector<std::string_view> forwardedFor(const Request& request) {
    std::vector<std::string_view> values;
    for (auto [at, end] = request.equal_range("X-Forwarded-For"); at != end; ++at) values.push_back(at->value());
    return values;
}

}  // namespace quendar::web
