// The printer stream and its sinks.
#include "io/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include "io/fatal.h"

namespace quendar {

void Printer::putChar(std::uint8_t code, std::source_location where) {
    pending.push_back(static_cast<char>(code));
    if (code >= 32 && ++columnCounter == width) {
        // The automatic line end at column 80.
        pending += "\r\n";
        columnCounter = 0;
    }
    (void)where;
}

void Printer::lineEnd(std::source_location) {
    pending += "\r\n";
    columnCounter = 0;
}

void Printer::endItem(std::source_location where) {
    if (pending.empty()) return;
    std::string out;
    out.swap(pending);
    sink.write(out, where);
}

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

int millisLeft(SteadyTime deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

[[noreturn]] void writeFailure(int err, Here where) {
    if (err == ENOSPC || err == EDQUOT) fatalError(errc::outOfPaper, where);
    fatalError(errc::deviceFault, where);
}

// Waits up to `ms` for `fd` to take bytes. The sink's beforeWait runs with
// the signals from outside held back, and the wait lets them in again as it
// starts, so that a stop request arriving between the two still ends it.
void waitWritable(const PrinterSink& sink, int fd, int ms) {
    sigset_t held;
    sigset_t previous;
    sigfillset(&held);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) sigdelset(&held, sig);
    pthread_sigmask(SIG_BLOCK, &held, &previous);
    try {
        if (sink.beforeWait) sink.beforeWait();
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        throw;
    }
    pollfd p{fd, POLLOUT, 0};
    const timespec limit{ms / 1000, static_cast<long>(ms % 1000) * 1'000'000L};
    ::ppoll(&p, 1, &limit, &previous);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

FilePrinterSink::~FilePrinterSink() { close(); }

void FilePrinterSink::close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

void FilePrinterSink::write(std::string_view bytes, Here where) {
    const SteadyTime deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (fd < 0) {
        // Appending: an earlier copy in the file is never overwritten. The
        // open does not block, so a pipe with no reader cannot hang it.
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
        if (fd >= 0) break;
        if (errno == EINTR) continue;
        if (errno == ENXIO) {
            // A FIFO that nobody reads yet: wait for a reader within the limit.
            if (millisLeft(deadline) == 0) fatalError(errc::deviceTimeout, where);
            if (beforeWait) beforeWait();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        fatalError(errc::deviceUnavailable, where);
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const int wait = millisLeft(deadline);
            if (wait == 0) fatalError(errc::deviceTimeout, where);
            waitWritable(*this, fd, wait);
            continue;
        }
        writeFailure(n < 0 ? errno : EIO, where);
    }
}

}  // namespace quendar
