// What the caps count a client by: an IPv6 client by its network.
#include "web/limits/client_group.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/address.hpp>

namespace quendar::web {
namespace {

using boost::asio::ip::make_address;

// The caps count an IPv4 client by its address and an IPv6 client by its
// network: a host that takes new addresses in its /64 is still one client.
TEST(ClientGroupTest, IPv6ClientsAreCountedByTheirPrefix) {
    const struct {
        const char* client;
        unsigned prefix;
        const char* group;
    } cases[] = {
        {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", 64, "2001:db8:1:2::"},
        {"2001:db8:1:2::1", 64, "2001:db8:1:2::"},
        {"2001:db8:1:3::1", 64, "2001:db8:1:3::"},
        {"2001:db8:1:2:aaaa::1", 56, "2001:db8:1::"},
        {"2001:db8:1:2ff::1", 56, "2001:db8:1:200::"},
        {"2001:db8:1:2:aaaa::1", 60, "2001:db8:1::"},
        {"2001:db8:1:2:aaaa::1", 128, "2001:db8:1:2:aaaa::1"},
        {"2001:db8:1:2:aaaa::1", 1, "::"},
        {"192.0.2.77", 64, "192.0.2.77"},
        {"192.0.2.77", 1, "192.0.2.77"},
        {"::ffff:192.0.2.77", 64, "192.0.2.77"},
        {"::1", 64, "::"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clientGroup(make_address(c.client), c.prefix), make_address(c.group)) << c.client << "/" << c.prefix;
}

}  // namespace
}  // namespace quendar::web
