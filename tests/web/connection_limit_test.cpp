// The door's connection caps: overall and per client (an IPv6 client by its network), places given
// back when a connection closes, and tickets that outlive the server.
#include <gtest/gtest.h>

#include <boost/asio/ip/address.hpp>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "web/limits/client_group.h"
#include "web/limits/connection_limit.h"

namespace quendar::web {
namespace {

using boost::asio::ip::make_address;

// A script of connections opening ("+addr") and closing ("-addr", the oldest
// open one from that address), with whether each opening is let in.
struct Step {
    const char* action;
    // Read only for an opening; a closing step leaves the default.
    bool admitted = true;
};

struct Case {
    const char* name;
    std::size_t total;
    std::size_t perClient;
    std::vector<Step> steps;
    // Stands last with a default, so only the rows about other network sizes, 48 and 128, have to
    // give it.
    unsigned v6Prefix = 64;
};

TEST(ConnectionLimitTest, CapsOverallAndPerClient) {
    const Case cases[] = {
        {"per client",
         5,
         2,
         {{"+10.0.0.1"}, {"+10.0.0.1"}, {"+10.0.0.1", false}, {"+10.0.0.2"}, {"+10.0.0.2"}, {"+10.0.0.2", false}}},
        {"overall", 3, 2, {{"+10.0.0.1"}, {"+10.0.0.2"}, {"+10.0.0.3"}, {"+10.0.0.4", false}, {"+10.0.0.1", false}}},
        {"a closed place is free again",
         2,
         2,
         {{"+10.0.0.1"}, {"+10.0.0.2"}, {"+10.0.0.3", false}, {"-10.0.0.1"}, {"+10.0.0.3"}, {"+10.0.0.1", false}}},
        {"a client at its cap closes one", 4, 1, {{"+::1"}, {"+::1", false}, {"-::1"}, {"+::1"}, {"+::1", false}}},
        {"a refusal takes no place",
         3,
         1,
         {{"+10.0.0.1"},
          {"+10.0.0.1", false},
          {"+10.0.0.1", false},
          {"+10.0.0.2"},
          {"+10.0.0.3"},
          {"+10.0.0.4", false}}},
        {"an IPv4 address mapped into IPv6 is that IPv4 client",
         4,
         1,
         {{"+::ffff:10.0.0.1"}, {"+10.0.0.1", false}, {"+::1"}, {"+127.0.0.1"}}},
        {"one IPv6 /64 is one client",
         10,
         2,
         {{"+2001:db8::1"},
          {"+2001:db8::2:3"},
          {"+2001:db8::ffff:1", false},
          {"+2001:db8:0:1::1"},
          {"-2001:db8::1"},
          {"+2001:db8::ffff:1"}}},
        {"a /48 counted as one", 10, 1, {{"+2001:db8:7:1::1"}, {"+2001:db8:7:2::1", false}, {"+2001:db8:8::1"}}, 48},
        {"every IPv6 address alone", 10, 1, {{"+2001:db8::1"}, {"+2001:db8::2"}, {"+2001:db8::1", false}}, 128},
    };
    for (const Case& c : cases) {
        ConnectionLimit limit(c.total, c.perClient, c.v6Prefix);
        // Keyed by the address as the step spells it, not by its client group, so "-2001:db8::1"
        // closes a connection of exactly that address although 2001:db8::2:3 shares its /64.
        std::map<std::string, std::vector<ConnectionLimit::Ticket>> open;
        std::size_t expected = 0;
        for (const Step& step : c.steps) {
            const std::string addr = step.action + 1;
            if (step.action[0] == '-') {
                // Guards the erase below, which must not run on an empty list when a script closes
                // something it never opened.
                ASSERT_FALSE(open[addr].empty()) << c.name;
                // Removing the ticket is what closes the connection: the limit is told nothing
                // else, so the counts checked below fall only if the ticket gives its place back.
                open[addr].erase(open[addr].begin());
                --expected;
            } else {
                auto ticket = limit.take(make_address(addr));
                EXPECT_EQ(ticket.has_value(), step.admitted) << c.name << ": " << step.action;
                if (ticket) {
                    open[addr].push_back(std::move(*ticket));
                    ++expected;
                }
            }
            EXPECT_EQ(limit.open(), expected) << c.name << " after " << step.action;
            // The expected count is worked out afresh from the tickets held, adding up all
            // addresses in the same group. In the /64 row, after the refused third opening,
            // 2001:db8::1 and 2001:db8::2:3 hold one ticket each, so openFrom must give 2 even for
            // the refused address.
            std::size_t fromGroup = 0;
            for (const auto& [other, tickets] : open)
                if (clientGroup(make_address(other), c.v6Prefix) == clientGroup(make_address(addr), c.v6Prefix))
                    fromGroup += tickets.size();
            EXPECT_EQ(limit.openFrom(make_address(addr)), fromGroup) << c.name << " after " << step.action;
        }
    }
}

TEST(ConnectionLimitTest, MovedTicketsHoldOnePlace) {
    ConnectionLimit limit(2, 2);
    const auto client = make_address("192.0.2.7");
    auto first = limit.take(client);
    ASSERT_TRUE(first);
    ConnectionLimit::Ticket moved(std::move(*first));
    first.reset();  // the moved-from ticket gives nothing back
    EXPECT_EQ(limit.openFrom(client), 1u);

    // This takes the client's second and last place, which is there only if the moves above left
    // exactly one in use.
    ConnectionLimit::Ticket other = std::move(*limit.take(client));
    EXPECT_EQ(limit.open(), 2u);
    other = std::move(moved);  // the place `other` held is given back
    EXPECT_EQ(limit.open(), 1u);
    other.release();
    // A second release must change nothing; if it counted again, the totals below would not be 0.
    other.release();
    EXPECT_EQ(limit.open(), 0u);
    EXPECT_EQ(limit.openFrom(client), 0u);
}

TEST(ConnectionLimitTest, ATicketMayOutliveItsLimit) {
    // Declared outside the block so that the ticket is still alive when the limit has been
    // destroyed.
    std::unique_ptr<ConnectionLimit::Ticket> late;
    {
        ConnectionLimit limit(1, 1);
        auto ticket = limit.take(make_address("127.0.0.1"));
        ASSERT_TRUE(ticket);
        late = std::make_unique<ConnectionLimit::Ticket>(std::move(*ticket));
    }
    late.reset();  // under the sanitizers, a use of freed counts would show here
}

// Behind a trusted proxy every connection is the proxy's: they are bounded
// together by a cap of their own, and each request on them counts for the
// client it names while it is answered.
TEST(ConnectionLimitTest, AProxysConnectionsCountForTheClientsTheyCarry) {
    // At most 10 connections in all, 2 for a client, IPv6 clients grouped by /64, and 4
    // connections from proxies.
    ConnectionLimit limit(10, 2, 64, 4);
    const auto a = make_address("203.0.113.1");
    const auto b = make_address("203.0.113.2");
    std::vector<ConnectionLimit::Ticket> proxy;
    for (int i = 0; i < 4; ++i) {
        auto ticket = limit.takeProxy();
        ASSERT_TRUE(ticket) << "proxy connection " << i + 1 << " of 4";
        proxy.push_back(std::move(*ticket));
    }
    EXPECT_FALSE(limit.takeProxy()) << "a fifth connection from the proxies";
    // The ticket is a temporary that goes at once, so this place is free again and does not affect
    // the totals below.
    EXPECT_TRUE(limit.take(make_address("192.0.2.9"))) << "a direct client has its own share";
    EXPECT_EQ(limit.openFrom(make_address("127.0.0.1")), 0u) << "the proxy is no client of its own";

    EXPECT_TRUE(proxy[0].carry(a));
    EXPECT_TRUE(proxy[1].carry(a));
    // The refused request leaves proxy[2] carrying nobody, which lets it take b in the next step.
    EXPECT_FALSE(proxy[2].carry(a)) << "a third request of a at once";
    EXPECT_TRUE(proxy[2].carry(b)) << "b, on the same proxy, is not held up by a";
    EXPECT_EQ(limit.openFrom(a), 2u);
    proxy[0].dropCarried();  // a's first answer has gone
    EXPECT_TRUE(proxy[3].carry(a));
    // Carrying b replaces a on this connection. Now a is counted through proxy[3] alone, and b
    // through proxy[1] and proxy[2].
    EXPECT_TRUE(proxy[1].carry(b)) << "the next request on a connection counts for its own client";
    EXPECT_EQ(limit.openFrom(a), 1u);
    EXPECT_EQ(limit.openFrom(b), 2u);

    // The move takes along both the proxy place and the client being carried, so a still counts
    // once. The release below gives up both together: a falls to 0 and the proxy connections from
    // 4 to 3.
    ConnectionLimit::Ticket moved(std::move(proxy[3]));  // a session's socket takes the connection's place
    EXPECT_EQ(limit.openFrom(a), 1u);
    moved.release();
    EXPECT_EQ(limit.openFrom(a), 0u);
    EXPECT_EQ(limit.openFromProxies(), 3u);
    proxy.clear();
    EXPECT_EQ(limit.openFrom(b), 0u);
    EXPECT_EQ(limit.openFromProxies(), 0u);
    EXPECT_EQ(limit.open(), 0u);
}

TEST(ConnectionLimitTest, ADirectConnectionCarriesOnlyItself) {
    ConnectionLimit limit(10, 1, 64, 4);
    auto ticket = limit.take(make_address("192.0.2.1"));
    ASSERT_TRUE(ticket);
    // The call succeeds, so the caller need not treat direct connections differently, but it moves
    // no count to the named address.
    EXPECT_TRUE(ticket->carry(make_address("203.0.113.1")));
    EXPECT_EQ(limit.openFrom(make_address("203.0.113.1")), 0u) << "a header from a direct client counts for nobody";
}

}  // namespace
}  // namespace quendar::web
