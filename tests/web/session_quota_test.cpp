// Each client's share of sessions: held at once and started a minute.
#include "web/limits/session_quota.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/address.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quendar::web {
namespace {

using boost::asio::ip::make_address;

TEST(SessionQuotaTest, OneIPv6NetworkHoldsOneClientsShare) {
    const auto now = SessionQuota::Clock::time_point{};
    // Two sessions at once, with a start limit of 100 that these few calls never reach, so a
    // refusal here comes from the sessions held.
    SessionQuota quota(2, 100);
    // A ticket holds its place until it is destroyed; without this vector both places would be
    // free again before the third address asks.
    std::vector<SessionQuota::Ticket> held;
    for (const char* from : {"2001:db8:5:6::1", "2001:db8:5:6::2"})
        held.push_back(*quota.take(make_address(from), now));
    EXPECT_FALSE(quota.take(make_address("2001:db8:5:6:ffff::9"), now)) << "a third address of the same /64";
    EXPECT_TRUE(quota.take(make_address("2001:db8:5:7::1"), now)) << "the next /64 is another client";
    EXPECT_EQ(quota.liveOf(make_address("2001:db8:5:6::77")), 2u);
}

TEST(SessionQuotaTest, SessionsHeldAndStartsPerMinuteAreCappedPerClient) {
    using namespace std::chrono_literals;
    const auto t0 = SessionQuota::Clock::time_point{} + 1h;
    const auto a = make_address("192.0.2.1");
    const auto b = make_address("192.0.2.2");
    SessionQuota quota(2, 3);
    std::vector<SessionQuota::Ticket> held;
    // Keeps a granted ticket in `held`, in the order taken, which the erasures below rely on. The
    // optional still has a value after its ticket is moved out, so the result stays right.
    auto take = [&](const boost::asio::ip::address& who, SessionQuota::Clock::time_point at) {
        auto ticket = quota.take(who, at);
        if (ticket) held.push_back(std::move(*ticket));
        return ticket.has_value();
    };
    EXPECT_TRUE(take(a, t0));
    EXPECT_TRUE(take(a, t0));
    EXPECT_FALSE(take(a, t0)) << "a third session held at once";
    EXPECT_TRUE(take(b, t0)) << "another client has its own share";
    held.erase(held.begin());  // one of a's sessions ends
    EXPECT_EQ(quota.liveOf(a), 1u);
    EXPECT_TRUE(take(a, t0 + 10s));
    // Leaves `a` with one session of its two, so the next refusals can only come from its three
    // starts: two at t0 and one at 10 s.
    held.erase(held.begin());
    EXPECT_FALSE(take(a, t0 + 20s)) << "a fourth start within the minute";
    EXPECT_FALSE(take(a, t0 + 59s));
    // Only the start at 10 s still counts. The refused tries at 20 s and 59 s must not be counted
    // as starts, or `a` would be at three again.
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
    // Each ticket goes at the end of its turn, so only the recorded starts keep a client known.
    // The last comes at 4.999 s, before the first is a minute old.
    for (unsigned i = 0; i < 5000; ++i) {
        auto ticket = quota.take(boost::asio::ip::make_address_v4(0x0a000000u + i), t0 + i * 1ms);
        ASSERT_TRUE(ticket);
    }
    EXPECT_EQ(quota.clientsKnown(), 5000u);
    // One call from a new client clears out all the others, whose starts are by now at least 115 s
    // old.
    EXPECT_TRUE(quota.take(make_address("192.0.2.1"), t0 + 2min));
    EXPECT_EQ(quota.clientsKnown(), 1u) << "only the newest start is kept: the rest expired";
}

TEST(SessionQuotaTest, ATicketMayOutliveItsQuota) {
    std::unique_ptr<SessionQuota::Ticket> late;
    {
        SessionQuota quota(1, 1);
        auto ticket = quota.take(make_address("127.0.0.1"), SessionQuota::Clock::now());
        ASSERT_TRUE(ticket);
        // Moved to the heap, the ticket survives the block while the quota is destroyed with this
        // session still counted as held.
        late = std::make_unique<SessionQuota::Ticket>(std::move(*ticket));
    }
    late.reset();  // under the sanitizers, a use of freed counts would show here
}

}  // namespace
}  // namespace quendar::web
