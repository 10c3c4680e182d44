// Waiting copies: their queue, the thread that appends them once the
// printer file's lock is free, and the program's last append.
#include "io/printer/waiting_copies.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace quendar {

int appendWhole(int gathered, int file) {
    std::string bytes;
    char chunk[64 * 1024];
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(gathered, chunk, sizeof chunk, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
        offset += n;
    }
    ::fallocate(gathered, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size()));
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(file, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

bool stillAtPath(int fd, const std::string& path) {
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) != 0 || ::stat(path.c_str(), &named) != 0) return false;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

struct WaitingCopies::State {
    explicit State(std::string file) : path(std::move(file)) {}
    const std::string path;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::deque<FileDescriptor> copies;
    // Whether the appending thread runs, and whether it is writing a copy
    // it has taken off the queue.
    bool working = false;
    bool appending = false;
    int failure = 0;
};

namespace {

// Opens the printer file to append a copy to (made when missing). A file
// at the path that is no longer a regular file fails (it was one when the
// copy began).
FileDescriptor openToAppend(const std::string& path, int& err) {
    constexpr int flags = O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    for (;;) {
        FileDescriptor fd(::open(path.c_str(), flags, 0644));
        if (!fd && errno == EINTR) continue;
        if (!fd) {
            err = errno;
            return fd;
        }
        struct stat info {};
        if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
            err = EINVAL;
            return {};
        }
        return fd;
    }
}

// The appending thread: waits in the kernel for the file's lock, which
// takes no time while another copy holds it, appends the first waiting
// copy, lets the lock go and goes on while copies wait.
void appendWhenFree(const std::shared_ptr<WaitingCopies::State>& s) {
    for (;;) {
        {
            std::lock_guard lock(s->mutex);
            if (s->copies.empty()) break;
        }
        int err = 0;
        FileDescriptor file = openToAppend(s->path, err);
        while (file && ::flock(file.get(), LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            err = errno;
            file.reset();
        }
        // Moved away while the lock was waited for: the copy goes to the
        // file now at the path.
        if (file && !stillAtPath(file.get(), s->path)) continue;
        std::unique_lock lock(s->mutex);
        if (s->copies.empty()) break;
        if (!file) {
            // Left queued for the program's end; the program hears of it.
            s->failure = err;
            break;
        }
        FileDescriptor copy = std::move(s->copies.front());
        s->copies.pop_front();
        s->appending = true;
        lock.unlock();
        err = appendWhole(copy.get(), file.get());
        if (err == 0 && !file.close()) err = errno;
        lock.lock();
        s->appending = false;
        if (err != 0 && s->failure == 0) s->failure = err;
        s->changed.notify_all();
    }
    std::lock_guard lock(s->mutex);
    s->working = false;
    s->changed.notify_all();
}

}  // namespace

WaitingCopies::WaitingCopies(std::string path) : state(std::make_shared<State>(std::move(path))) {}

WaitingCopies::~WaitingCopies() { appendNow(); }

bool WaitingCopies::empty() const {
    std::lock_guard lock(state->mutex);
    return state->copies.empty() && !state->appending;
}

void WaitingCopies::add(FileDescriptor gathered) {
    std::lock_guard lock(state->mutex);
    state->copies.push_back(std::move(gathered));
    if (state->working) return;
    state->working = true;
    // The thread takes no signal: the program's signals reach the thread
    // that acts on them. It shares the queue, so it may outlive this object
    // while it waits for a lock that is never given up.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    std::thread(appendWhenFree, state).detach();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

int WaitingCopies::takeFailure() {
    std::lock_guard lock(state->mutex);
    return std::exchange(state->failure, 0);
}

void WaitingCopies::awaitAppended() const {
    std::unique_lock lock(state->mutex);
    state->changed.wait(lock, [&] { return (state->copies.empty() && !state->appending) || !state->working; });
}

void WaitingCopies::appendNow(FileDescriptor last) {
    std::deque<FileDescriptor> copies;
    {
        std::unique_lock lock(state->mutex);
        state->changed.wait(lock, [&] { return !state->appending; });
        copies.swap(state->copies);
    }
    if (last) copies.push_back(std::move(last));
    for (FileDescriptor& copy : copies) {
        int err = 0;
        FileDescriptor file = openToAppend(state->path, err);
        if (!file) continue;
        ::flock(file.get(), LOCK_EX | LOCK_NB);
        appendWhole(copy.get(), file.get());
    }
}

}  // namespace quendar
