// Waiting for a named pipe's reader without looking again and again: a
// thread of its own blocks in open() until a reader comes and says so
// through a pipe, on which the printer's usual wait sleeps.
#include "io/printer/fifo_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <memory>
#include <system_error>
#include <thread>

namespace quendar {

namespace {

// What the opening thread and the waiting one share; the last of them to
// let go of it closes what is left open.
struct Opening {
    std::string target;
    int flags = 0;
    // Set by the opening thread before it writes to `done`; read by the
    // waiting one only after joining it.
    FileDescriptor fd;
    std::atomic<int> err{0};
    FileDescriptor doneRead;  // readable once the open has returned
    FileDescriptor doneWrite;
};

void openBlocking(const std::shared_ptr<Opening>& o) {
    int fd;
    do {
        fd = ::open(o->target.c_str(), o->flags);
    } while (fd < 0 && errno == EINTR);
    o->err = fd < 0 ? errno : 0;
    o->fd.reset(fd);
    const char one = 1;
    [[maybe_unused]] const ssize_t n = ::write(o->doneWrite.get(), &one, 1);
}

bool opened(const Opening& o, int ms) {
    pollfd p{o.doneRead.get(), POLLIN, 0};
    int n;
    do {
        n = ::poll(&p, 1, ms);
    } while (n < 0 && errno == EINTR);
    return n > 0;
}

// Starts the opening thread with every signal held back, so that they all
// reach the waiting thread, whose wait lets them in.
std::thread startOpening(const std::shared_ptr<Opening>& o) {
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    std::thread opener;
    try {
        opener = std::thread(openBlocking, o);
    } catch (const std::system_error&) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        throw;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return opener;
}

// Ends a wait given up: a reader of our own lets the blocked open return.
// Should the FIFO have been replaced meanwhile (only possible without
// /proc), the thread is left to end whenever a reader comes.
void giveUp(const Opening& o, std::thread& opener) {
    FileDescriptor reader(::open(o.target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    const bool ended = opened(o, 1000);
    reader.reset();
    if (ended) opener.join();
    else opener.detach();
}

}  // namespace

FileDescriptor openFifoOnceRead(const PrinterSink& sink, const std::string& path, int flags, PrinterDeadline deadline) {
    // The FIFO itself, held for the wait (a path descriptor, opening nothing).
    const FileDescriptor held(::open(path.c_str(), O_PATH | O_CLOEXEC));
    const int pinned = held.get();
    if (pinned < 0) return {};
    struct stat info {};
    if (::fstat(pinned, &info) != 0 || !S_ISFIFO(info.st_mode)) {
        errno = ENXIO;
        return {};
    }
    auto o = std::make_shared<Opening>();
    // Through /proc the thread opens the very FIFO looked at here, even if
    // the name is given to another file meanwhile.
    const std::string same = "/proc/self/fd/" + std::to_string(pinned);
    o->target = ::access(same.c_str(), F_OK) == 0 ? same : path;
    o->flags = (flags & ~(O_NONBLOCK | O_CREAT | O_EXCL)) | O_CLOEXEC;
    int done[2];
    if (::pipe2(done, O_CLOEXEC) != 0) return {};
    o->doneRead.reset(done[0]);
    o->doneWrite.reset(done[1]);
    std::thread opener;
    try {
        opener = startOpening(o);
    } catch (const std::system_error&) {
        errno = EAGAIN;
        return {};
    }
    try {
        while (!opened(*o, 0)) {
            const int ms = millisLeft(sink, deadline);
            if (ms == 0) {
                giveUp(*o, opener);
                errno = ETIMEDOUT;
                return {};
            }
            waitOnDestination(sink, o->doneRead.get(), POLLIN, ms);
        }
    } catch (...) {
        giveUp(*o, opener);
        throw;
    }
    opener.join();
    FileDescriptor fd = std::move(o->fd);
    if (!fd) {
        errno = o->err;
        return {};
    }
    // Written like every other destination: without blocking, with waits.
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) | O_NONBLOCK);
    return fd;
}

}  // namespace quendar
