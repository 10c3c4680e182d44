// The door's rules about who asks: the Host names the server answers for,
// the client behind a trusted proxy, and each client's share of sessions.
#include <gtest/gtest.h>

#include <boost/asio/ip/address.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "web/http/client_address.h"
#include "web/http/origin.h"
#include "web/limits/session_quota.h"

namespace quendar::web {
namespace {

using boost::asio::ip::make_address;

TEST(HostRuleTest, OnlyTheNamesOfThisServerAreAnswered) {
    struct Case {
        const char* host;
        const char* listen;
        unsigned short port;
        // Names served besides the server's own. An entry must match the whole name, so
        // "quendar.example" does not cover "sub.quendar.example".
        std::vector<std::string> allowed;
        bool served;
    };
    const std::vector<std::string> none;
    const Case cases[] = {
        {"127.0.0.1:8080", "127.0.0.1", 8080, none, true},
        {"localhost:8080", "127.0.0.1", 8080, none, true},
        {"LocalHost.:8080", "127.0.0.1", 8080, none, true},
        {"[::1]:8080", "127.0.0.1", 8080, none, true},
        {"192.0.2.5:8080", "192.0.2.5", 8080, none, true},
        {"[2001:db8::5]:8080", "2001:db8::5", 8080, none, true},
        {"localhost", "127.0.0.1", 80, none, true},
        // Another port of the same name is another server.
        {"localhost:8081", "127.0.0.1", 8080, none, false},
        {"localhost", "127.0.0.1", 8080, none, false},
        // A rebinding: an outside name now pointed at this address.
        {"attacker.example:8080", "127.0.0.1", 8080, none, false},
        {"localhost.attacker.example:8080", "127.0.0.1", 8080, none, false},
        {"192.0.2.9:8080", "0.0.0.0", 8080, none, false},
        {"", "127.0.0.1", 8080, none, false},
        {"localhost:8080 ", "127.0.0.1", 8080, none, false},
        {"local host:8080", "127.0.0.1", 8080, none, false},
        {"localhost:", "127.0.0.1", 8080, none, false},
        {"localhost:99999", "127.0.0.1", 8080, none, false},
        {"[::1", "127.0.0.1", 8080, none, false},
        {"::1:8080", "127.0.0.1", 8080, none, false},
        {"user@localhost:8080", "127.0.0.1", 8080, none, false},
        // Named hosts: without a port at any port, with one at that port only.
        {"quendar.example", "127.0.0.1", 8080, {"quendar.example"}, true},
        {"Quendar.Example:443", "127.0.0.1", 8080, {"quendar.example"}, true},
        {"quendar.example:8443", "127.0.0.1", 8080, {"quendar.example:8443"}, true},
        {"quendar.example:9000", "127.0.0.1", 8080, {"quendar.example:8443"}, false},
        {"other.example", "127.0.0.1", 8080, {"quendar.example", "b.example"}, false},
        {"b.example", "127.0.0.1", 8080, {"quendar.example", "b.example"}, true},
        {"sub.quendar.example", "127.0.0.1", 8080, {"quendar.example"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hostServed(c.host, c.listen, c.port, c.allowed), c.served)
            << "Host " << c.host << " at " << c.listen << ":" << c.port;
}

TEST(HostRuleTest, AllowedHostNamesAreCheckedWhenGiven) {
    for (const char* good : {"quendar.example", "quendar.example:8443", "[2001:db8::1]", "192.0.2.1:80"})
        EXPECT_TRUE(parseHostName(good)) << good;
    // A scheme, a path, a space, port 0 or brackets around something other than an IPv6 address
    // spoils the whole name; nothing is trimmed to make it fit.
    for (const char* bad : {"", "http://quendar.example", "quendar.example/", "a b", "quendar.example:0", "[zz]"})
        EXPECT_FALSE(parseHostName(bad)) << bad;
}

TEST(ClientAddressTest, ForwardedForCountsOnlyFromATrustedProxy) {
    struct Case {
        const char* name;
        const char* peer;
        // One element for each header line, in order of arrival. Two lines must give the same
        // client as one line with a comma, so the last entry of the last line decides.
        std::vector<std::string_view> forwarded;
        const char* client;
    };
    const std::vector<std::string_view> none;
    const Case cases[] = {
        {"direct, no header", "192.0.2.1", none, "192.0.2.1"},
        {"an untrusted peer's header is ignored", "192.0.2.1", {"203.0.113.9"}, "192.0.2.1"},
        {"the proxy's own entry is the last", "10.0.0.2", {"198.51.100.1, 203.0.113.9"}, "203.0.113.9"},
        {"entries a client wrote first are not believed", "10.0.0.2", {"198.51.100.1", "203.0.113.9"},
         "203.0.113.9"},
        {"IPv6 with brackets and a port", "10.0.0.2", {"[2001:db8::7]:4711"}, "2001:db8::7"},
        {"IPv4 with a port", "10.0.0.2", {"203.0.113.9:4711"}, "203.0.113.9"},
        {"IPv4 mapped into IPv6", "::ffff:10.0.0.2", {"::ffff:203.0.113.9"}, "203.0.113.9"},
        {"a proxy naming nobody speaks for itself", "10.0.0.2", {"unknown"}, "10.0.0.2"},
        {"an empty last entry", "10.0.0.2", {"203.0.113.9,"}, "10.0.0.2"},
        {"a trusted proxy without the header", "10.0.0.2", none, "10.0.0.2"},
    };
    const std::vector<boost::asio::ip::address> trusted{make_address("10.0.0.2"), make_address("::1")};
    // Parsed addresses are compared, not text. Asio holds a mapped IPv6 address unequal to its
    // IPv4 form, so a mapped client must come back as plain IPv4.
    for (const Case& c : cases)
        EXPECT_EQ(clientAddress(make_address(c.peer), c.forwarded, trusted), make_address(c.client)) << c.name;
}

// The caps count an IPv4 client by its address and an IPv6 client by its
// network: a host that takes new addresses in its /64 is still one client.
TEST(ClientGroupTest, IPv6ClientsAreCountedByTheirPrefix) {
    const struct {
        const char* client;
        // Leading bits kept of an IPv6 address, the rest being zeroed. With 56, the fourth group
        // 02ff keeps its high byte and becomes 0200, while 0002 becomes 0. IPv4 ignores the
        // prefix, and a mapped address must be unmapped first: cut at 64 bits it would be "::",
        // one group for all mapped clients.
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
        EXPECT_EQ(clientGroup(make_address(c.client), c.prefix), make_address(c.group))
            << c.client << "/" << c.prefix;
}

TEST(SessionQuotaTest, OneIPv6NetworkHoldsOneClientsShare) {
    const auto now = SessionQuota::Clock::time_point{};
    // Two sessions at once and 100 starts a minute: with so few starts here, only the cap on held
    // sessions can refuse.
    SessionQuota quota(2, 100);
    std::vector<SessionQuota::Ticket> held;
    for (const char* from : {"2001:db8:5:6::1", "2001:db8:5:6::2"}) held.push_back(*quota.take(make_address(from), now));
    EXPECT_FALSE(quota.take(make_address("2001:db8:5:6:ffff::9"), now)) << "a third address of the same /64";
    EXPECT_TRUE(quota.take(make_address("2001:db8:5:7::1"), now)) << "the next /64 is another client";
    // The address asked about never took a place itself; the count belongs to its /64. The refused
    // third take added nothing to it.
    EXPECT_EQ(quota.liveOf(make_address("2001:db8:5:6::77")), 2u);
}

// Times are passed in, so a minute goes by without waiting. The quota allows two sessions held and
// three starts a minute, and each refusal below is caused by just one of the two caps.
TEST(SessionQuotaTest, SessionsHeldAndStartsPerMinuteAreCappedPerClient) {
    using namespace std::chrono_literals;
    const auto t0 = SessionQuota::Clock::time_point{} + 1h;
    const auto a = make_address("192.0.2.1");
    const auto b = make_address("192.0.2.2");
    SessionQuota quota(2, 3);
    std::vector<SessionQuota::Ticket> held;
    // A granted ticket has to be kept in `held`, since a place is given back when its ticket is
    // destroyed.
    auto take = [&](const boost::asio::ip::address& who, SessionQuota::Clock::time_point at) {
        auto ticket = quota.take(who, at);
        if (ticket) held.push_back(std::move(*ticket));
        // Moving the ticket out leaves the optional engaged, so this still tells whether the place
        // was granted.
        return ticket.has_value();
    };
    EXPECT_TRUE(take(a, t0));
    EXPECT_TRUE(take(a, t0));
    EXPECT_FALSE(take(a, t0)) << "a third session held at once";
    EXPECT_TRUE(take(b, t0)) << "another client has its own share";
    // Tickets stand in order of granting, here a, a, b, so the front one is a's. After the next
    // grant the order is a, b, a, and the second erase again takes one of a's.
    held.erase(held.begin());  // one of a's sessions ends
    EXPECT_EQ(quota.liveOf(a), 1u);
    EXPECT_TRUE(take(a, t0 + 10s));
    held.erase(held.begin());
    // Client a holds one session now, so the held cap has room; its starts at 0, 0 and 10 s fill
    // the three of the minute.
    EXPECT_FALSE(take(a, t0 + 20s)) << "a fourth start within the minute";
    EXPECT_FALSE(take(a, t0 + 59s));
    // A start exactly 60 s old no longer counts, which leaves only the one at 10 s. Refused tries
    // are not starts: had those at 20 s and 59 s counted, this one would be refused too.
    EXPECT_TRUE(take(a, t0 + 60s)) << "the first two starts are a minute old";
    held.clear();
    // Nothing held and no start within the minute: the client is forgotten.
    EXPECT_TRUE(take(b, t0 + 200s));
    held.clear();
    EXPECT_EQ(quota.clientsKnown(), 1u) << "only b's start of this minute is kept";
}

TEST(SessionQuotaTest, ChurnFromManyClientsHoldsNothingOnceOver) {
    using namespace std::chrono_literals;
    const auto t0 = SessionQuota::Clock::time_point{} + 1h;
    SessionQuota quota(10, 60);
    for (unsigned i = 0; i < 5000; ++i) {
        auto ticket = quota.take(boost::asio::ip::make_address_v4(0x0a000000u + i), t0 + i * 1ms);
        ASSERT_TRUE(ticket);
    }
    EXPECT_EQ(quota.clientsKnown(), 5000u);
    // This single take, from a client not seen before, must sweep out the expired entries of all
    // the others; none of them comes back to have its own cleared.
    EXPECT_TRUE(quota.take(make_address("192.0.2.1"), t0 + 2min));
    EXPECT_EQ(quota.clientsKnown(), 1u) << "only the newest start is kept: the rest expired";
}

TEST(SessionQuotaTest, ATicketMayOutliveItsQuota) {
    std::unique_ptr<SessionQuota::Ticket> late;
    {
        SessionQuota quota(1, 1);
        auto ticket = quota.take(make_address("127.0.0.1"), SessionQuota::Clock::now());
        ASSERT_TRUE(ticket);
        // Leaving the scope destroys the emptied ticket first and the quota after it, so `late`
        // alone still holds a place once the quota is gone.
        late = std::make_unique<SessionQuota::Ticket>(std::move(*ticket));
    }
    late.reset();  // under the sanitizers, a use of freed counts would show here
}

}  // namespace
}  // namespace quendar::web
