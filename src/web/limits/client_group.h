// What the caps count a client by: an IPv4 address as it is, an IPv6
// address by its first bits (a /64 is one site's network, whose addresses
// its hosts change at will).
#pragma once

#include <boost/asio/ip/address.hpp>

namespace quendar::web {

// `client` as counted: an IPv4 address mapped into IPv6 as the plain IPv4
// address, an IPv6 address with every bit past its first `v6Prefix` cleared.
boost::asio::ip::address clientGroup(const boost::asio::ip::address& client, unsigned v6Prefix);

}  // namespace quendar::web
