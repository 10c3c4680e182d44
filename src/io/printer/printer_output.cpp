// Writes and waits with a time limit, for the printer sinks.
#include "io/printer/printer_output.h"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace quendar {

// Writes bytes to a non-blocking descriptor until all are taken, an error occurs or the deadline
// passes. When the descriptor is full, the write loop works out the time left, waits for room and
// tries again. Deadlines and waits read the same clock, so they can be compared.
Clock& sinkClock(const PrinterSink& sink) {
    static SteadyClock machine;
    return sink.clock != nullptr ? *sink.clock : machine;
}

PrinterDeadline printerDeadline(const PrinterSink& sink, int timeoutMs) {
    return sinkClock(sink).now() + std::chrono::milliseconds(timeoutMs);
}

// The cast drops part milliseconds, so 0.9 ms left already gives 0, which the write loop treats as
// expired.
int millisLeft(const PrinterSink& sink, PrinterDeadline deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - sinkClock(sink).now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

void waitOnDestination(const PrinterSink& sink, int fd, short events, int ms) {
    sigset_t held;
    sigset_t previous;
    sigfillset(&held);
    // Signals raised by a fault in the program itself stay deliverable; blocking them while such a
    // fault occurs is undefined.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) sigdelset(&held, sig);
    pthread_sigmask(SIG_BLOCK, &held, &previous);
    try {
        if (sink.beforeWait) sink.beforeWait();
    } catch (...) {
        // The callback may throw to stop the program, so the caller's signal mask is put back
        // first.
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        throw;
    }
    Clock& clock = sinkClock(sink);
    clock.waitForDescriptor(fd, events, clock.now() + std::chrono::milliseconds(ms), previous);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

int writeBefore(const PrinterSink& sink, int fd, std::string_view bytes, PrinterDeadline deadline) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The deadline covers the whole text, not each wait: after 300 ms of a 1000 ms limit,
            // 700 remain.
            const int wait = millisLeft(sink, deadline);
            if (wait == 0) return ETIMEDOUT;
            waitOnDestination(sink, fd, POLLOUT, wait);
            continue;
        }
        return n < 0 ? errno : EIO;
    }
    return 0;
}

}  // namespace quendar
