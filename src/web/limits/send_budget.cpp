// The downloads' bucket of bytes.
#include "web/limits/send_budget.h"

#include <algorithm>

namespace quendar::web {

SendBudget::SendBudget(std::size_t bytesPerSecond, std::size_t burstBytes)
    : rate(static_cast<double>(bytesPerSecond)),
      burst(static_cast<double>(burstBytes)),
      level(static_cast<double>(burstBytes)),
      last() {}

SendBudget::Clock::duration SendBudget::take(std::size_t bytes, Clock::time_point now) {
    if (now > last) {
        const double seconds = std::chrono::duration<double>(now - last).count();
        level = std::min(burst, level + seconds * rate);
        last = now;
    }
    // More than the burst at once waits for a full bucket, then goes.
    const double wanted = std::min(static_cast<double>(bytes), burst);
    if (wanted <= level) {
        level -= wanted;
        return Clock::duration::zero();
    }
    const double wait = (wanted - level) / rate;
    return std::max(Clock::duration(1),
                    std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(wait)));
}

}  // namespace quendar::web
