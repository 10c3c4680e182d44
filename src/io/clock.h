// Time as an input: the program asks a Clock for the time and for sleeps, so
// that a run can be given another clock than the machine's (the tests give
// one that never sleeps).
#pragma once

#include <csignal>
#include <chrono>

namespace quendar {

struct Clock {
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;
    virtual ~Clock() = default;
    virtual TimePoint now() = 0;
    // Returns once `deadline` has passed (a signal may end it early; callers
    // that care loop on now()).
    virtual void sleepUntil(TimePoint deadline) = 0;
    // Waits until `fd` is ready for `events` (poll's POLLIN, POLLOUT) or
    // `deadline` has passed, with the signal mask `mask` while it waits (a
    // signal may end it early). True when the descriptor is ready.
    virtual bool waitForDescriptor(int fd, short events, TimePoint deadline, const sigset_t& mask) = 0;
};

// The monotonic clock of the machine.
struct SteadyClock final : Clock {
    TimePoint now() override;
    void sleepUntil(TimePoint deadline) override;
    bool waitForDescriptor(int fd, short events, TimePoint deadline, const sigset_t& mask) override;
};

}  // namespace quendar
