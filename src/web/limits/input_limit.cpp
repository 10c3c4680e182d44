// The typing cap's bucket.
#include "web/limits/input_limit.h"

#include <algorithm>

namespace quendar::web {

// A bucket that starts full: take() first refills it for the time since the last refill, then
// takes all the bytes or none.
InputLimit::InputLimit(std::size_t bytesPerSecond, std::size_t burstBytes, Clock::time_point now)
    : rate(static_cast<double>(bytesPerSecond)),
      burst(static_cast<double>(burstBytes)),
      level(static_cast<double>(burstBytes)),
      last(now) {}

bool InputLimit::take(std::size_t bytes, Clock::time_point now) {
    // An earlier or equal time adds nothing and leaves `last` alone, so no interval is credited
    // twice.
    if (now > last) {
        const double seconds = std::chrono::duration<double>(now - last).count();
        level = std::min(burst, level + seconds * rate);
        last = now;
    }
    const double wanted = static_cast<double>(bytes);
    if (wanted > level) return false;
    level -= wanted;
    return true;
}

}  // namespace quendar::web
