// A timed exclusive flock.
#include "io/file_lock.h"

#include <sys/file.h>
#include <sys/time.h>

#include <cerrno>
#include <chrono>
#include <csignal>

namespace quendar {

namespace {

// The timer's signal only has to break the wait off.
void ignoreAlarm(int) {}

}  // namespace

bool tryLockExclusive(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

LockResult lockExclusiveWithin(int fd, int millis) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return LockResult::Locked;
    if (errno != EWOULDBLOCK) return LockResult::Failed;
    if (millis <= 0) return LockResult::TimedOut;

    // SIGALRM without SA_RESTART, so that the blocked flock returns EINTR at
    // the limit. The timer repeats at the same length: should it fire before
    // flock has started to wait, the next one still ends the wait.
    struct sigaction alarm {};
    alarm.sa_handler = ignoreAlarm;
    sigemptyset(&alarm.sa_mask);
    struct sigaction previousAction {};
    ::sigaction(SIGALRM, &alarm, &previousAction);
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    sigset_t previousMask;
    ::sigprocmask(SIG_UNBLOCK, &alarmOnly, &previousMask);
    const timeval length{millis / 1000, static_cast<suseconds_t>(millis % 1000) * 1000};
    const itimerval timer{length, length};
    ::setitimer(ITIMER_REAL, &timer, nullptr);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
    LockResult result = LockResult::TimedOut;
    int failure = 0;
    for (;;) {
        if (::flock(fd, LOCK_EX) == 0) {
            result = LockResult::Locked;
            break;
        }
        if (errno != EINTR) {
            failure = errno;
            result = LockResult::Failed;
            break;
        }
        // Interrupted: by the timer at the limit, or by another signal, after
        // which the wait goes on while time is left.
        if (std::chrono::steady_clock::now() >= deadline) break;
    }

    const itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGALRM, &previousAction, nullptr);
    ::sigprocmask(SIG_SETMASK, &previousMask, nullptr);
    errno = failure;
    return result;
}

}  // namespace quendar
