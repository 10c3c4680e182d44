// The machine's monotonic clock.
#include "io/clock.h"

#include <cerrno>
#include <ctime>

namespace quendar {

Clock::TimePoint SteadyClock::now() { return std::chrono::steady_clock::now(); }

void SteadyClock::sleepUntil(TimePoint deadline) {
    const auto left = deadline - now();
    if (left <= Duration::zero()) return;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    // A signal ends the sleep early; the caller's loop decides what follows.
    nanosleep(&ts, nullptr);
}

}  // namespace quendar
