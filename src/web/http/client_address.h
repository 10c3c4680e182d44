// Who a connection speaks for. Directly, the peer's address; behind a
// proxy named as trusted, the client that proxy saw, which it appends as
// the last X-Forwarded-For entry. The entries before it were written by
// whoever sent the request and are never believed; from any other peer the
// header is ignored, so that no client can make itself another.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <optional>
#include <string_view>
#include <vector>

namespace quendar::web {

// A request as the server reads it: the header and a body it never takes.
using Request = boost::beast::http::request<boost::beast::http::string_body>;

// The values of the request's X-Forwarded-For headers, in their order.
std::vector<std::string_view> forwardedFor(const Request& request);

// An IPv4 address mapped into IPv6 as the plain IPv4 address.
boost::asio::ip::address normalised(const boost::asio::ip::address& address);

// One X-Forwarded-For entry as an address ("192.0.2.1", "2001:db8::1",
// "[2001:db8::1]", with or without a port); nothing when it is none.
std::optional<boost::asio::ip::address> forwardedEntry(std::string_view entry);

// Whether `peer` is one of the trusted proxies.
bool isTrustedProxy(const boost::asio::ip::address& peer, const std::vector<boost::asio::ip::address>& trustedProxies);

// The client of a connection from `peer`. `forwardedFor` holds the values of
// the request's X-Forwarded-For headers in their order.
boost::asio::ip::address clientAddress(const boost::asio::ip::address& peer,
                                       const std::vector<std::string_view>& forwardedFor,
                                       const std::vector<boost::asio::ip::address>& trustedProxies);

}  // namespace quendar::web
