// The typing cap of a session: a burst, then the rate.
#include "web/limits/input_limit.h"

#include <gtest/gtest.h>

#include <chrono>

namespace quendar::web {
namespace {

TEST(InputLimitTest, ABurstIsTakenThenTheRateRefillsIt) {
    using namespace std::chrono_literals;
    const auto t0 = InputLimit::Clock::time_point{} + 1h;
    // The bucket starts full with 100 bytes and regains 100 a second, so 200 ms brings back 20. A
    // refused take costs nothing: after 30 is refused, those 20 can still be taken. However long
    // the wait, 101 never fits.
    InputLimit limit(100, 100, t0);
    EXPECT_TRUE(limit.take(60, t0));
    EXPECT_TRUE(limit.take(40, t0));
    EXPECT_FALSE(limit.take(1, t0)) << "over the burst";
    EXPECT_FALSE(limit.take(30, t0 + 200ms)) << "only 20 bytes came back in 0.2 s";
    EXPECT_TRUE(limit.take(20, t0 + 200ms));
    EXPECT_TRUE(limit.take(100, t0 + 10s)) << "refilled, but never past the burst";
    EXPECT_FALSE(limit.take(1, t0 + 10s));
    EXPECT_FALSE(limit.take(101, t0 + 1h)) << "more than the burst never fits";
}

}  // namespace
}  // namespace quendar::web
