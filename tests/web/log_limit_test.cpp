// The bound on refusal lines: so many a minute for each reason, the line at
// the bound saying so, and the count of those left out said once lines are
// written again.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "web/limits/log_limit.h"

namespace quendar::web {
namespace {

using namespace std::chrono_literals;

TEST(LogLimitTest, SoManyLinesAMinuteForEachReason) {
    const auto t0 = LogLimit::Clock::time_point{} + 1h;
    const struct {
        const char* reason;
        std::chrono::milliseconds at;
        bool log;
        bool last;
        std::uint64_t leftOut;
    } steps[] = {
        {"host", 0ms, true, false, 0},
        {"host", 1ms, true, false, 0},
        {"host", 2ms, true, true, 0},  // the third, at the bound
        {"host", 3ms, false, false, 0},
        {"origin", 4ms, true, false, 0},  // another reason has lines of its own
        {"host", 59999ms, false, false, 0},
        {"host", 60000ms, true, false, 2},  // a new minute: the two left out are told
        {"host", 60001ms, true, false, 0},
        {"origin", 200s, true, false, 0},
    };
    LogLimit limit(3);
    for (const auto& s : steps) {
        const LogLimit::Verdict v = limit.take(s.reason, t0 + s.at);
        EXPECT_EQ(v.log, s.log) << s.reason << " at " << s.at.count();
        EXPECT_EQ(v.lastOfMinute, s.last) << s.reason << " at " << s.at.count();
        EXPECT_EQ(v.leftOut, s.leftOut) << s.reason << " at " << s.at.count();
    }
    EXPECT_EQ(limit.notLogged(), 2u);
}

TEST(LogLimitTest, TwentyThousandRefusalsWriteAFewLines) {
    const auto t0 = LogLimit::Clock::time_point{} + 1h;
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* log = ::open_memstream(&text, &size);
    ASSERT_NE(log, nullptr);
    LogLimit limit(2);
    for (int i = 0; i < 20000; ++i)
        limit.write(log, "host", "refused client 192.0.2.1: host", t0 + std::chrono::microseconds(100 * i));
    limit.write(log, "host", "refused client 192.0.2.1: host", t0 + 61s);
    std::fclose(log);
    const std::string written(text, size);
    std::free(text);
    EXPECT_EQ(written,
              "refused client 192.0.2.1: host\n"
              "refused client 192.0.2.1: host (more of these this minute are counted, not logged)\n"
              "19998 more refusals (host) were counted, not logged\n"
              "refused client 192.0.2.1: host\n");
    EXPECT_EQ(limit.notLogged(), 19998u);
}

}  // namespace
}  // namespace quendar::web
