// Session folders, their printed copies and the store that keeps them.
#include "web/copy_folder.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "web/token.h"

namespace quendar::web {

// Only growth since the last close counts as a copy. Closes at 100, 100, 250 and then 40 bytes
// give {0, 100}, nothing, {100, 150} and, after the reset, {0, 40}. A file cut to zero bytes
// resets the end but adds no copy.
bool CopyLedger::closedAt(std::uint64_t size) {
    if (size < end) {
        // The file was cut short or made afresh: what follows is new.
        end = 0;
    }
    if (size == end) return false;
    copies.push_back({end, size - end});
    end = size;
    return true;
}

namespace {

// Closing a watch waits in the kernel for its marks to be torn down, and
// removing a folder may wait on the disk: tens of milliseconds each, which
// would hold up every other session's echo if done in the event loop. One
// thread does them in turn; it sleeps while there is nothing to do.
class Remover {
public:
    Remover() : worker([this] { run(); }) {}
    // Jobs still queued are finished first: run() returns only once the queue is empty, and join()
    // waits for that.
    ~Remover() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        worker.join();
    }

    void add(int watch, std::string folder) {
        {
            std::lock_guard lock(mutex);
            queue.push_back({watch, std::move(folder)});
        }
        wake.notify_all();
    }

    // An empty queue is not enough, since run() takes a job off before doing it; busy covers that
    // gap.
    void drain() {
        std::unique_lock lock(mutex);
        done.wait(lock, [this] { return queue.empty() && !busy; });
    }

private:
    struct Job {
        int watch;
        std::string folder;
    };

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || !queue.empty(); });
            // Waking with an empty queue can only mean stopping.
            if (queue.empty()) return;
            Job job = std::move(queue.front());
            queue.pop_front();
            busy = true;
            // The slow work runs unlocked, so add() never makes the event loop wait for a removal.
            lock.unlock();
            if (job.watch >= 0) ::close(job.watch);
            // With an error code a failed removal is reported and the next job goes on; an
            // exception leaving this thread would end the process.
            std::error_code failed;
            std::filesystem::remove_all(job.folder, failed);
            if (failed)
                std::fprintf(stderr, "quendar-web: cannot remove %s: %s\n", job.folder.c_str(),
                             failed.message().c_str());
            lock.lock();
            busy = false;
            if (queue.empty()) done.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::deque<Job> queue;
    bool busy = false;
    bool stopping = false;
    // Declared last, so that the mutex, conditions and flags exist before the thread starts using
    // them.
    std::thread worker;
};

Remover& remover() {
    static Remover instance;
    return instance;
}

// The caller owns the returned descriptor. IN_CLOSE_WRITE reports only closes of files opened for
// writing, so the read-only opens in CopyFolder::read() raise no event.
int makeWatch(const std::string& folder) {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "inotify_init1");
    if (::inotify_add_watch(fd, folder.c_str(), IN_CLOSE_WRITE) < 0) {
        // Kept before close(), which may overwrite errno.
        const int error = errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(), "inotify_add_watch " + folder);
    }
    return fd;
}

std::string makeFolder(const std::string& parent, const std::string& name) {
    std::string path = parent + "/" + name;
    // mkdir fails on an existing path, so two sessions never share a folder.
    if (::mkdir(path.c_str(), 0700) != 0)
        throw std::system_error(errno, std::generic_category(), "mkdir " + path);
    return path;
}

}  // namespace

CopyFolder::CopyFolder(boost::asio::io_context& io, const std::string& parent, const std::string& name)
    : folder(makeFolder(parent, name)), events(io) {
    // The destructor does not run when a constructor throws, so the folder just made must be
    // removed here.
    try {
        events.assign(makeWatch(folder));
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        throw;
    }
    watch();
}

CopyFolder::~CopyFolder() {
    boost::system::error_code ignored;
    events.cancel(ignored);
    // release() gives the descriptor up without closing it, which leaves the slow close to the
    // remover's thread; -1 means there is none to close.
    const int watch = events.is_open() ? events.release() : -1;
    remover().add(watch, folder);
}

void waitForFolderRemovals() { remover().drain(); }

void CopyFolder::watch() {
    events.async_read_some(boost::asio::buffer(eventBuffer), [this](const boost::system::error_code& ec,
                                                                     std::size_t n) {
        if (ec) return;  // closed: the folder is going
        bool printerClosed = false;
        // One read may hold several events, each a fixed header followed by event.len bytes of
        // name. With a 16-byte header and a len of 16, the second event starts at 32.
        for (std::size_t at = 0; at + sizeof(inotify_event) <= n;) {
            inotify_event event;
            // Copied out, because the char buffer promises no alignment for the struct.
            std::memcpy(&event, eventBuffer.data() + at, sizeof event);
            const char* name = eventBuffer.data() + at + sizeof(inotify_event);
            // len counts the NUL padding after the name, and the comparison stops at the first
            // NUL; len is 0 when the event carries no name.
            if (event.len > 0 && std::strncmp(name, printerFileName, event.len) == 0) printerClosed = true;
            at += sizeof(inotify_event) + event.len;
        }
        if (printerClosed) fileClosed();
        // Asked for again only now, since the next read overwrites the buffer just parsed.
        watch();
    });
}

// Shared by the watch and settle(). Looking twice at an unchanged size adds nothing, and a file
// that is not there leaves the ledger as it was.
void CopyFolder::fileClosed() {
    struct stat info{};
    if (::stat(printerPath().c_str(), &info) != 0) return;
    if (ledger.closedAt(static_cast<std::uint64_t>(info.st_size)) && onCopy) onCopy(ledger.copies.size());
}

void CopyFolder::settle() { fileClosed(); }

std::optional<std::string> CopyFolder::read(std::size_t n) const {
    if (n == 0 || n > ledger.copies.size()) return std::nullopt;
    const PrintedCopy& copy = ledger.copies[n - 1];
    // O_NOFOLLOW refuses a symbolic link standing in the printer file's place.
    const int fd = ::open(printerPath().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    std::string bytes(copy.size, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        // pread may return less than asked. For a copy {100, 150} with 60 bytes got, the next call
        // asks for 90 bytes at offset 160. Zero means the file ends before the copy does, and then
        // nothing is returned rather than a part.
        const ssize_t r = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(copy.offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    ::close(fd);
    if (got != bytes.size()) return std::nullopt;
    return bytes;
}

void CopyStore::add(const std::string& id, const std::string& key, std::shared_ptr<CopyFolder> folder) {
    // An entry already under this id is replaced, and its pending expiry goes with it.
    entries[id] = Entry{std::move(folder), key, nullptr};
}

std::shared_ptr<CopyFolder> CopyStore::find(const std::string& id, std::string_view key) const {
    const auto it = entries.find(id);
    if (it == entries.end() || !sameSecret(it->second.key, key)) return nullptr;
    // The shared pointer keeps the folder on disk while the caller holds it, even if the entry is
    // erased meanwhile.
    return it->second.folder;
}

void CopyStore::removeNow(const std::string& id) { entries.erase(id); }

void CopyStore::removeAfter(const std::string& id, std::chrono::seconds keep) {
    const auto it = entries.find(id);
    if (it == entries.end()) return;
    if (keep.count() == 0) {
        entries.erase(it);
        return;
    }
    // Replacing the timer cancels an earlier wait, whose handler then gets an error and erases
    // nothing; a second call thus restarts the period.
    it->second.expiry = std::make_unique<boost::asio::steady_timer>(io, keep);
    it->second.expiry->async_wait([this, id](const boost::system::error_code& ec) {
        if (!ec) entries.erase(id);
    });
}

void CopyStore::clear() { entries.clear(); }

}  // namespace quendar::web
