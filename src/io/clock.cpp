// The machine's monotonic clock.
#include "io/clock.h"

#include <poll.h>

#include <cerrno>
#include <ctime>

namespace quendar {

namespace {

// Turns absolute steady-clock deadlines into the relative timeouts that nanosleep and ppoll take:
// both waits subtract now() and pass what is left through asTimespec, which splits 1.5 s into 1 s
// and 500000000 ns.
timespec asTimespec(Clock::Duration d) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

// A timeout gives 0 and a signal let in by the mask gives -1; both count as not ready.
bool ready(int fd, short events, const timespec& limit, const sigset_t& mask) {
    pollfd p{fd, events, 0};
    return ::ppoll(&p, 1, &limit, &mask) > 0;
}

}  // namespace

Clock::TimePoint SteadyClock::now() { return std::chrono::steady_clock::now(); }

void SteadyClock::sleepUntil(TimePoint deadline) {
    const auto left = deadline - now();
    if (left <= Duration::zero()) return;
    const timespec ts = asTimespec(left);
    // A signal ends the sleep early; the caller's loop decides what follows.
    nanosleep(&ts, nullptr);
}

bool SteadyClock::waitForDescriptor(int fd, short events, TimePoint deadline, const sigset_t& mask) {
    const auto left = deadline - now();
    // A past deadline becomes a zero timeout, so the descriptor is still checked once.
    return ready(fd, events, asTimespec(left > Duration::zero() ? left : Duration::zero()), mask);
}

}  // namespace quendar
