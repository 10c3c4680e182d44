// The client a connection speaks for: behind a trusted proxy alone the
// last X-Forwarded-For entry.
#include "web/http/client_address.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/address.hpp>
#include <string_view>
#include <vector>

namespace quendar::web {
namespace {

using boost::asio::ip::make_address;

TEST(ClientAddressTest, ForwardedForCountsOnlyFromATrustedProxy) {
    struct Case {
        const char* name;
        const char* peer;
        std::vector<std::string_view> forwarded;
        const char* client;
    };
    const std::vector<std::string_view> none;
    const Case cases[] = {
        {"direct, no header", "192.0.2.1", none, "192.0.2.1"},
        {"an untrusted peer's header is ignored", "192.0.2.1", {"203.0.113.9"}, "192.0.2.1"},
        {"the proxy's own entry is the last", "10.0.0.2", {"198.51.100.1, 203.0.113.9"}, "203.0.113.9"},
        {"entries a client wrote first are not believed", "10.0.0.2", {"198.51.100.1", "203.0.113.9"}, "203.0.113.9"},
        {"IPv6 with brackets and a port", "10.0.0.2", {"[2001:db8::7]:4711"}, "2001:db8::7"},
        {"IPv4 with a port", "10.0.0.2", {"203.0.113.9:4711"}, "203.0.113.9"},
        {"IPv4 mapped into IPv6", "::ffff:10.0.0.2", {"::ffff:203.0.113.9"}, "203.0.113.9"},
        {"a proxy naming nobody speaks for itself", "10.0.0.2", {"unknown"}, "10.0.0.2"},
        {"an empty last entry", "10.0.0.2", {"203.0.113.9,"}, "10.0.0.2"},
        {"a trusted proxy without the header", "10.0.0.2", none, "10.0.0.2"},
    };
    const std::vector<boost::asio::ip::address> trusted{make_address("10.0.0.2"), make_address("::1")};
    // Both sides are compared as parsed addresses, so the spelling of an IPv6 address does not
    // matter.
    for (const Case& c : cases)
        EXPECT_EQ(clientAddress(make_address(c.peer), c.forwarded, trusted), make_address(c.client)) << c.name;
}

}  // namespace
}  // namespace quendar::web
