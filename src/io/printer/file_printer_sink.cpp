// The file sink: copies written straight into the file under its lock, and
// gathered apart only while another copy holds it.
#include "io/printer/file_printer_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>

#include "io/fatal.h"
#include "io/shown_text.h"
#include "io/printer/fifo_wait.h"
#include "io/printer/file_lock.h"
#include "io/printer/printer_output.h"
#include "io/printer/waiting_copies.h"

namespace quendar {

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

// Ends the program for a lock that could not be taken for another reason
// than another copy holding it.
[[noreturn]] void lockFailure(FilePrinterSink& sink, int err, Here where) {
    sink.failure = "cannot be locked: " + reason(err);
    fatalError(errc::deviceFault, where);
}

// Why the file could not be opened, for the line after the fatal report: a
// file that is not there and may not be made names the folder that refused
// it.
std::string openFailure(const std::string& path, int err) {
    namespace fs = std::filesystem;
    std::string text = reason(err);
    std::error_code ec;
    const bool missing = !fs::exists(fs::symlink_status(path, ec));
    if ((err == EACCES || err == EPERM || err == EROFS) && missing) {
        fs::path folder = fs::path(path).parent_path();
        if (folder.empty()) folder = ".";
        const fs::path shown = fs::absolute(folder, ec).lexically_normal();
        std::string name = (ec ? folder : shown).string();
        if (name.size() > 1 && name.back() == '/') name.pop_back();
        text += ": the folder " + shownText(name) + " may not be written";
    }
    return text;
}

bool isRegularFile(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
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
        sink.failure = openFailure(sink.path, errno);
        fatalError(errc::deviceUnavailable, where);
    }
}

// Takes the lock of the regular file `file` when nobody holds it, without
// waiting; false while another copy holds it. `file` follows the path.
bool lockIfFree(FilePrinterSink& sink, FileDescriptor& file, PrinterDeadline deadline, Here where) {
    for (;;) {
        if (!tryLockExclusive(file.get())) {
            if (errno == EWOULDBLOCK) return false;
            lockFailure(sink, errno, where);
        }
        if (stillAtPath(file.get(), sink.path)) return true;
        // Moved away: the copy goes to the file now at the path.
        file = openDestination(sink, deadline, where);
        if (!isRegularFile(file.get())) return true;
    }
}

// Waits for the lock of the regular file `file` until `deadline`, the screen
// shown meanwhile (beforeWait, which also raises a stop request); false
// when another copy still holds it then. `file` follows the path.
bool lockWithin(FilePrinterSink& sink, FileDescriptor& file, PrinterDeadline deadline, Here where) {
    const std::function<void()> interrupted = [&] {
        if (sink.beforeWait) sink.beforeWait();
    };
    for (;;) {
        if (lockIfFree(sink, file, deadline, where)) return true;
        interrupted();
        switch (lockExclusiveWithin(file.get(), millisLeft(sink, deadline), interrupted)) {
            case LockResult::Locked:
                if (stillAtPath(file.get(), sink.path)) return true;
                file = openDestination(sink, deadline, where);
                if (!isRegularFile(file.get())) return true;
                break;
            case LockResult::TimedOut: return false;
            case LockResult::Failed: lockFailure(sink, errno, where);
        }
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

// Appends what the sink gathered to `file` (see appendWhole); the private
// file is let go first, so that no copy is ever appended twice. Ends the
// program when the append fails.
void appendGathered(FilePrinterSink& sink, int file, Here where) {
    const FileDescriptor gathered = std::move(sink.gathering);
    if (const int err = appendWhole(gathered.get(), file)) writeFailure(sink, err, where);
}

// Raises the failure of an append the waiting copies' thread made since the
// last look: the program learns of it at its next printed character.
void raiseWaitingFailure(FilePrinterSink& sink, Here where) {
    if (const int err = sink.waiting.takeFailure()) writeFailure(sink, err, where);
}

// Once no earlier copy waits and the other copy has let the file go: the
// gathered part is appended under the lock, and the copy goes on straight
// into the file.
void takeOverWhenFree(FilePrinterSink& sink, PrinterDeadline deadline, Here where) {
    if (!sink.waiting.empty() || !lockIfFree(sink, sink.contended, deadline, where)) return;
    appendGathered(sink, sink.contended.get(), where);
    sink.fd = std::move(sink.contended);
}

// The first character of a copy: the destination is opened, and a regular
// file locked; while another copy holds it, or earlier copies of this
// program still wait for it, a private file is opened to gather the copy in.
void beginCopy(FilePrinterSink& sink, PrinterDeadline deadline, Here where) {
    FileDescriptor opened = openDestination(sink, deadline, where);
    if (!isRegularFile(opened.get()) || (sink.waiting.empty() && lockIfFree(sink, opened, deadline, where))) {
        sink.fd = std::move(opened);
        return;
    }
    sink.gathering = openPrivateFile(sink.path);
    if (sink.gathering) {
        sink.contended = std::move(opened);
        return;
    }
    // Nowhere to gather: the copy waits for the file here, as long as the
    // time limit allows. (Copies of this program that still wait, gathered
    // while the folder could be written, may then follow this one.)
    if (!lockWithin(sink, opened, deadline, where)) {
        sink.failure = "another copy held the file for " + std::to_string(sink.timeoutMs) + " ms";
        fatalError(errc::deviceTimeout, where);
    }
    sink.fd = std::move(opened);
}

}  // namespace

FilePrinterSink::~FilePrinterSink() { close(); }

void FilePrinterSink::write(std::string_view bytes, Here where) {
    const PrinterDeadline deadline = printerDeadline(*this, timeoutMs);
    raiseWaitingFailure(*this, where);
    if (!fd && !gathering) beginCopy(*this, deadline, where);
    if (gathering) takeOverWhenFree(*this, deadline, where);
    const int out = gathering ? gathering.get() : fd.get();
    if (const int err = writeBefore(*this, out, bytes, deadline)) writeFailure(*this, err, where);
}

void FilePrinterSink::endCopy(Here where) {
    if (gathering) {
        const PrinterDeadline deadline = printerDeadline(*this, timeoutMs);
        takeOverWhenFree(*this, deadline, where);
        // Still held by another copy: this one waits for the file apart,
        // and the program goes on.
        if (gathering) waiting.add(std::move(gathering));
    }
    contended.reset();
    // Closing lets go of the lock; a write's last error can show only here.
    if (!fd.close()) writeFailure(*this, errno, where);
}

void FilePrinterSink::close() {
    // The program is ending: what was gathered, of this copy and of those
    // that wait, is appended at once (see WaitingCopies::appendNow).
    waiting.appendNow(std::move(gathering));
    contended.reset();
    // Closing lets go of the lock as well.
    fd.reset();
}

}  // namespace quendar
