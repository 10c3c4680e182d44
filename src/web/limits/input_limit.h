// The cap on one session's typing: a bucket of bytes that fills at a steady
// rate up to a burst size. Time is passed in, so the rule is tested without
// waiting.
#pragma once

#include <chrono>
#include <cstddef>

namespace quendar::web {

struct InputLimit {
    using Clock = std::chrono::steady_clock;

    InputLimit(std::size_t bytesPerSecond, std::size_t burstBytes, Clock::time_point now);

    // True, and the bytes taken from the bucket, when `bytes` fit in it now;
    // false, and nothing taken, when they do not.
    bool take(std::size_t bytes, Clock::time_point now);

    double rate;   // bytes a second
    double burst;  // most bytes at once
    double level;  // bytes that may be taken now
    Clock::time_point last;
};

}  // namespace quendar::web
