// An exclusive advisory lock (flock) on an open file, waited for no longer
// than a time limit. The wait sleeps in the kernel: a one-shot real-time
// timer breaks it off at the limit.
#pragma once

namespace quendar {

enum class LockResult { Locked, TimedOut, Failed };

// Takes the lock when nobody holds it; false when somebody does (or it fails).
bool tryLockExclusive(int fd);

// Locks `fd` exclusively, waiting up to `millis` for another holder to let
// go. Failed leaves the reason in errno.
LockResult lockExclusiveWithin(int fd, int millis);

}  // namespace quendar
