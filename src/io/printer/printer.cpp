// The printer stream, the end of a copy and the file sink.
#include "io/printer/printer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "io/fatal.h"
#include "io/printer/fifo_wait.h"
#include "io/printer/file_lock.h"
#include "io/printer/printer_output.h"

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

void endCopy(Printer& printer, Here where) {
    printer.endItem(where);
    printer.sink.endCopy(where);
}

namespace {

// The words for an errno in the line after the fatal report.
std::string reason(int err) { return std::strerror(err); }

// Ends the program for a write to the file that failed with `err`.
[[noreturn]] void writeFailure(FilePrinterSink& sink, int err, Here where) {
    if (err == ETIMEDOUT) {
        sink.failure = "took nothing for " + std::to_string(sink.timeoutMs) + " ms";
        fatalError(errc::deviceTimeout, where);
    }
    sink.failure = reason(err);
    if (err == ENOSPC || err == EDQUOT) fatalError(errc::outOfPaper, where);
    fatalError(errc::deviceFault, where);
}

// True when `fd` is still the file that `path` names (it was not moved away
// or deleted while the copy waited for its lock).
bool stillAtPath(int fd, const std::string& path) {
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) != 0 || ::stat(path.c_str(), &named) != 0) return false;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Opens the file for one copy, and for a regular file takes its lock, before
// `deadline`; ends the program when it cannot.
FileDescriptor openForCopy(FilePrinterSink& sink, PrinterDeadline deadline, Here where) {
    // Appending: an earlier copy in the file is never overwritten. The
    // open does not block, so a pipe with no reader cannot hang it.
    constexpr int flags = O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    for (;;) {
        FileDescriptor fd(::open(sink.path.c_str(), flags, 0644));
        if (!fd && errno == EINTR) continue;
        // A FIFO that nobody reads yet: wait for a reader within the limit.
        if (!fd && errno == ENXIO) fd = openFifoOnceRead(sink, sink.path, flags, deadline);
        if (!fd) {
            if (errno == ETIMEDOUT) {
                sink.failure = "no reader for " + std::to_string(sink.timeoutMs) + " ms";
                fatalError(errc::deviceTimeout, where);
            }
            sink.failure = reason(errno);
            fatalError(errc::deviceUnavailable, where);
        }
        struct stat info {};
        if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return fd;  // a device or a pipe: no lock
        // Another session may be printing a copy into it: its screen is
        // shown while this one waits for the file. The descriptor is closed
        // on every way out, a stop request from beforeWait included.
        if (sink.beforeWait && !tryLockExclusive(fd.get())) sink.beforeWait();
        const std::function<void()> interrupted = [&] {
            if (sink.beforeWait) sink.beforeWait();
        };
        switch (lockExclusiveWithin(fd.get(), millisLeft(sink, deadline), interrupted)) {
            case LockResult::Locked:
                break;
            case LockResult::TimedOut:
                fd.reset();
                sink.failure = "another copy held the file for " + std::to_string(sink.timeoutMs) + " ms";
                fatalError(errc::deviceTimeout, where);
            case LockResult::Failed: {
                const int err = errno;
                fd.reset();
                sink.failure = "cannot be locked: " + reason(err);
                fatalError(errc::deviceFault, where);
            }
        }
        if (stillAtPath(fd.get(), sink.path)) return fd;
        // Moved away while this copy waited: the copy goes to a file at the
        // path (this descriptor closes as the loop goes round).
    }
}

}  // namespace

FilePrinterSink::~FilePrinterSink() { close(); }

void FilePrinterSink::close() {
    // Closing lets go of the lock as well.
    fd.reset();
}

void FilePrinterSink::write(std::string_view bytes, Here where) {
    const PrinterDeadline deadline = printerDeadline(*this, timeoutMs);
    if (!fd) fd = openForCopy(*this, deadline, where);
    if (const int err = writeBefore(*this, fd.get(), bytes, deadline)) writeFailure(*this, err, where);
}

}  // namespace quendar
