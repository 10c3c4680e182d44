// The budget of every HTTP answer together: a burst goes at once, then
// bytes go at the rate, and a wait is told rather than taken.
#include <gtest/gtest.h>

#include <chrono>

#include "web/limits/send_budget.h"

namespace quendar::web {
namespace {

using namespace std::chrono_literals;

TEST(SendBudgetTest, ABurstThenTheRateWithTheWaitTold) {
    const auto t0 = SendBudget::Clock::time_point{} + 1h;
    const struct {
        std::chrono::milliseconds at;
        std::size_t bytes;
        std::chrono::milliseconds wait;  // 0: it goes now
    } steps[] = {
        {0ms, 600, 0ms},                             // the burst: 1000 bytes
        {0ms, 400, 0ms},     {0ms, 100, 100ms},      // empty: 100 bytes at 1000 a second
        {50ms, 100, 50ms},                           // half of them there
        {100ms, 100, 0ms},   {100ms, 5000, 1000ms},  // more than the burst waits for a full bucket
        {1100ms, 5000, 0ms},                         // and then goes whole
        {1100ms, 1, 1ms},    {10s, 1000, 0ms},       // idle for long: never more than the burst
        {10s, 1, 1ms},
    };
    SendBudget budget(1000, 1000);
    for (const auto& s : steps) {
        const auto wait = budget.take(s.bytes, t0 + s.at);
        const double waitedMs = std::chrono::duration<double, std::milli>(wait).count();
        EXPECT_NEAR(waitedMs, static_cast<double>(s.wait.count()), 0.01)
            << s.bytes << " bytes at " << s.at.count() << " ms";
    }
}

}  // namespace
}  // namespace quendar::web
