#include "program/pause.h"

#include <chrono>

#include "build_settings.h"

namespace quendar {

namespace {

// One delay unit, a build-time setting; pauses stay proportional to n.
constexpr auto delayUnitLength = std::chrono::milliseconds(QUENDAR_DELAY_UNIT_MS);

}  // namespace

void waitDelayUnits(Program& p, int n) {
    if (n <= 0) return;
    pauseFor(p.console, delayUnitLength * n);
}

}  // namespace quendar
