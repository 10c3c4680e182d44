// An exclusive advisory lock (flock) on an open file, waited for no longer
// than a time limit. The wait sleeps in the kernel: a real-time timer breaks
// it off at the limit, and a stop signal (SIGTERM, SIGHUP) breaks it off at
// once, so that the caller can look for a stop request.
#pragma once

#include <functional>

namespace quendar {

enum class LockResult { Locked, TimedOut, Failed };

// Takes the lock when nobody holds it; false when somebody does (or it fails).
bool tryLockExclusive(int fd);

// Locks `fd` exclusively, waiting up to `millis` for another holder to let
// go. Each time a signal breaks the wait off, `interrupted` runs (it may end
// the wait by throwing); then the wait goes on while time is left. Failed
// leaves the reason in errno.
LockResult lockExclusiveWithin(int fd, int millis, const std::function<void()>& interrupted = {});

}  // namespace quendar
