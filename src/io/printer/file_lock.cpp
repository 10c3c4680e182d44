// A timed exclusive flock.
#include "io/printer/file_lock.h"

#include <sys/file.h>
#include <sys/time.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>

namespace quendar {

namespace {

// The timer's signal only has to break the wait off.
void ignoreAlarm(int) {}

// The signals that break a lock wait off, besides the timer's: those that
// ask the program to stop.
constexpr std::array stopSignals{SIGTERM, SIGHUP};

// For the length of one wait: SIGALRM breaks flock off at the limit, and the
// stop signals keep their handlers but lose SA_RESTART, so that they break it
// off too instead of letting the kernel go back to waiting. Everything is put
// back on every way out, a throw included.
struct InterruptibleWait {
    struct sigaction previousAlarm {};
    std::array<struct sigaction, stopSignals.size()> previousStop{};
    sigset_t previousMask{};

    explicit InterruptibleWait(int millis) {
        struct sigaction alarm {};
        alarm.sa_handler = ignoreAlarm;
        sigemptyset(&alarm.sa_mask);
        ::sigaction(SIGALRM, &alarm, &previousAlarm);
        for (std::size_t i = 0; i < stopSignals.size(); ++i) {
            ::sigaction(stopSignals[i], nullptr, &previousStop[i]);
            struct sigaction once = previousStop[i];
            once.sa_flags &= ~SA_RESTART;
            ::sigaction(stopSignals[i], &once, nullptr);
        }
        sigset_t alarmOnly;
        sigemptyset(&alarmOnly);
        sigaddset(&alarmOnly, SIGALRM);
        ::sigprocmask(SIG_UNBLOCK, &alarmOnly, &previousMask);
        // The timer repeats at the same length: should it fire before flock
        // has started to wait, the next one still ends the wait.
        const timeval length{millis / 1000, static_cast<suseconds_t>(millis % 1000) * 1000};
        const itimerval timer{length, length};
        ::setitimer(ITIMER_REAL, &timer, nullptr);
    }
    ~InterruptibleWait() {
        const itimerval off{};
        ::setitimer(ITIMER_REAL, &off, nullptr);
        ::sigaction(SIGALRM, &previousAlarm, nullptr);
        for (std::size_t i = 0; i < stopSignals.size(); ++i) ::sigaction(stopSignals[i], &previousStop[i], nullptr);
        ::sigprocmask(SIG_SETMASK, &previousMask, nullptr);
    }
    InterruptibleWait(const InterruptibleWait&) = delete;
    InterruptibleWait& operator=(const InterruptibleWait&) = delete;
};

}  // namespace

bool tryLockExclusive(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

LockResult lockExclusiveWithin(int fd, int millis, const std::function<void()>& interrupted) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return LockResult::Locked;
    if (errno != EWOULDBLOCK) return LockResult::Failed;
    if (millis <= 0) return LockResult::TimedOut;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
    InterruptibleWait wait(millis);
    for (;;) {
        if (::flock(fd, LOCK_EX) == 0) return LockResult::Locked;
        if (errno != EINTR) return LockResult::Failed;
        // Broken off: by the timer at the limit, by a stop signal, or by
        // another signal; the caller looks at what it asked for.
        if (interrupted) interrupted();
        if (std::chrono::steady_clock::now() >= deadline) return LockResult::TimedOut;
    }
}

}  // namespace quendar
