// The share of the event loop the page's files and the copies take: their
// answers go out at most so many bytes a second, all downloads together,
// so that however many download at once the loop keeps time to echo the
// sessions' keys. A bucket of bytes that fills at a steady rate up to a
// burst; time is passed in, so the rule is tested without waiting.
#pragma once

#include <chrono>
#include <cstddef>

namespace quendar::web {

class SendBudget {
public:
    using Clock = std::chrono::steady_clock;

    SendBudget(std::size_t bytesPerSecond, std::size_t burstBytes);

    // Takes `bytes` and gives zero when they may go now; otherwise takes
    // nothing and gives how long until they may.
    Clock::duration take(std::size_t bytes, Clock::time_point now);

private:
    double rate;   // bytes a second
    double burst;  // most bytes at once
    double level;  // bytes that may go now
    Clock::time_point last;
};

}  // namespace quendar::web
