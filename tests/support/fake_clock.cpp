// The fake clock's wait on a descriptor: a look without waiting, then the
// deadline taken as passed.
#include "support/fake_clock.h"

#include <poll.h>

namespace quendar {

bool FakeClock::waitForDescriptor(int fd, short events, TimePoint deadline, const sigset_t& mask) {
    pollfd p{fd, events, 0};
    const timespec now{0, 0};
    if (::ppoll(&p, 1, &now, &mask) > 0) return true;
    sleepUntil(deadline);
    return false;
}

}  // namespace quendar
