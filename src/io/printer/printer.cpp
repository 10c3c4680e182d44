// The printer stream, the end of a copy and the file sink.
#include "io/printer/printer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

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
    // A full disk, a quota, or the largest file this process may write.
    if (err == ENOSPC || err == EDQUOT || err == EFBIG) fatalError(errc::outOfPaper, where);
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

// Opens the file to be appended to before `deadline` (made when missing);
// ends the program when it cannot.
FileDescriptor openDestination(FilePrinterSink& sink, PrinterDeadline deadline, Here where) {
    // Appending: an earlier copy in the file is never overwritten. The
    // open does not block, so a pipe with no reader cannot hang it.
    constexpr int flags = O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    for (;;) {
        FileDescriptor fd(::open(sink.path.c_str(), flags, 0644));
        if (!fd && errno == EINTR) continue;
        // A FIFO that nobody reads yet: wait for a reader within the limit.
        if (!fd && errno == ENXIO) fd = openFifoOnceRead(sink, sink.path, flags, deadline);
        if (fd) return fd;
        if (errno == ETIMEDOUT) {
            sink.failure = "no reader for " + std::to_string(sink.timeoutMs) + " ms";
            fatalError(errc::deviceTimeout, where);
        }
        sink.failure = reason(errno);
        fatalError(errc::deviceUnavailable, where);
    }
}

// Opens the file to be written, and for a regular file takes its lock,
// before `deadline`; ends the program when it cannot.
FileDescriptor openForCopy(FilePrinterSink& sink, PrinterDeadline deadline, Here where) {
    for (;;) {
        FileDescriptor fd = openDestination(sink, deadline, where);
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

// A file of the copy's own beside the file `path` names (beside the file
// itself, when the path is a link), so on its file system, and reachable by
// no name: made unnamed (O_TMPFILE) where the file system allows it, else
// made under a unique name that is removed at once. Nothing when neither
// can be made there (a folder that may not be written).
FileDescriptor openPrivateFile(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path file = fs::canonical(path, ec);
    fs::path folder = (ec ? fs::path(path) : file).parent_path();
    if (folder.empty()) folder = ".";
    int fd;
    do {
        fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) return FileDescriptor(fd);
    std::string name = (folder / ".quendar-copy-XXXXXX").string();
    FileDescriptor named(::mkostemp(name.data(), O_CLOEXEC));
    if (!named || ::unlink(name.c_str()) != 0) return {};
    return named;
}

// Appends the copy gathered in `gathered` to the file, under its lock, which
// is held for the append alone. The private file gives up the space of each
// piece before the piece is appended (where the file system allows), so that
// the copy needs room on the disk only once: a copy cut short by a full disk
// still fits. Ends the program when it cannot.
void appendGathered(FilePrinterSink& sink, int gathered, Here where) {
    const PrinterDeadline deadline = printerDeadline(sink, sink.timeoutMs);
    FileDescriptor file = openForCopy(sink, deadline, where);
    constexpr std::size_t chunkSize = 64 * 1024;
    std::vector<char> chunk(chunkSize);
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(gathered, chunk.data(), chunk.size(), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) writeFailure(sink, errno, where);
        if (n == 0) break;
        ::fallocate(gathered, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, offset, n);
        const std::string_view bytes(chunk.data(), static_cast<std::size_t>(n));
        if (const int err = writeBefore(sink, file.get(), bytes, deadline)) writeFailure(sink, err, where);
        offset += n;
    }
    // Closing lets go of the lock; a write's last error can show only here.
    if (!file.close()) writeFailure(sink, errno, where);
}

// The first character of a copy: a device or a pipe is opened to be written
// as it is; a regular file gets a private file for the copy to be gathered
// in. Where none can be made beside it, the copy goes straight into the
// file, which is then locked for the whole copy.
void beginCopy(FilePrinterSink& sink, PrinterDeadline deadline, Here where) {
    FileDescriptor opened = openDestination(sink, deadline, where);
    struct stat info {};
    if (::fstat(opened.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        sink.fd = std::move(opened);
        return;
    }
    opened.reset();
    sink.gathering = openPrivateFile(sink.path);
    if (!sink.gathering) sink.fd = openForCopy(sink, deadline, where);
}

}  // namespace

FilePrinterSink::~FilePrinterSink() { close(); }

void FilePrinterSink::endCopy(Here where) {
    if (gathering) {
        try {
            appendGathered(*this, gathering.get(), where);
        } catch (const TerminateRequested&) {
            // Told to stop while waiting for the file: nothing is appended
            // yet, and the program's end (close) appends the copy.
            throw;
        } catch (...) {
            gathering.reset();
            throw;
        }
        gathering.reset();
    }
    close();
}

void FilePrinterSink::close() {
    if (gathering) {
        // The program is ending (a fatal error, a stop request): the copy is
        // appended as far as it got. Nothing is raised now and nothing is
        // asked of the program; the wait for the file keeps its time limit.
        FileDescriptor copy = std::move(gathering);
        const std::function<void()> wait = std::exchange(beforeWait, nullptr);
        const std::string earlier = failure;
        try {
            appendGathered(*this, copy.get(), Here::current());
        } catch (...) {
            if (!earlier.empty()) failure = earlier;
        }
        beforeWait = wait;
    }
    // Closing lets go of the lock as well.
    fd.reset();
}

void FilePrinterSink::write(std::string_view bytes, Here where) {
    const PrinterDeadline deadline = printerDeadline(*this, timeoutMs);
    if (!fd && !gathering) beginCopy(*this, deadline, where);
    const int out = gathering ? gathering.get() : fd.get();
    if (const int err = writeBefore(*this, out, bytes, deadline)) writeFailure(*this, err, where);
}

}  // namespace quendar
