// A clock for the tests that only moves when it is told to (or slept on), so
// that pauses, the welcome wait and the printer's waits take no real time.
#pragma once

#include <csignal>

#include "io/clock.h"

namespace quendar {

struct FakeClock final : Clock {
    TimePoint current{};
    TimePoint now() override { return current; }
    void sleepUntil(TimePoint deadline) override {
        if (deadline > current) current = deadline;
    }
    void advance(Duration d) { current += d; }
    // A descriptor not ready at once stays so until the deadline, which
    // then has passed.
    bool waitForDescriptor(int fd, short events, TimePoint deadline, const sigset_t& mask) override;
};

}  // namespace quendar
