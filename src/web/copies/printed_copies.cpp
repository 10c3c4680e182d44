// Session folders, their printed copies and the store that keeps them.
#include "web/copies/printed_copies.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "io/file_descriptor.h"
#include "web/process/start_failure.h"
#include "web/secrets/session_secret.h"

namespace quendar::web {

// Copies are appended to one file, so each is the stretch between the last known end and the new
// size. Sizes 100, 100, 250 give a copy at 0 of 100 bytes, nothing, then one at 100 of 150. A size
// of 40 after that starts again at 0; a size of 0 adds no copy.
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

// A folder that already exists is an error too. The path is returned so that constructors can make
// the folder while initialising their members.
std::string makeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0) throw StartError(StartStep::Folder, errno, "mkdir " + path);
    return path;
}

}  // namespace

CopyWatcher::CopyWatcher(boost::asio::io_context& io, std::string folder, BackgroundRemover& folderRemover)
    : where(makeFolder(folder)), events(io), remover(folderRemover) {
    FileDescriptor fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd) throw std::system_error(errno, std::generic_category(), "inotify_init1");
    if (::inotify_add_watch(fd.get(), where.c_str(), IN_CLOSE_WRITE) < 0)
        throw std::system_error(errno, std::generic_category(), "inotify_add_watch " + where);
    // Until here fd closes the descriptor if a step throws; from now on the stream owns it.
    events.assign(fd.release());
    watch();
}

void CopyWatcher::watch() {
    events.async_read_some(boost::asio::buffer(eventBuffer),
                           [this](const boost::system::error_code& ec, std::size_t n) {
                               if (ec) return;  // closed: the server is going
                               // One read may bring several events, each a fixed header followed
                               // by event.len bytes of name. A 16-byte header with a 16-byte name
                               // field puts the next event at 32.
                               for (std::size_t at = 0; at + sizeof(inotify_event) <= n;) {
                                   inotify_event event;
                                   // Copied out because an event's place in the buffer need not be
                                   // aligned for the struct.
                                   std::memcpy(&event, eventBuffer.data() + at, sizeof event);
                                   const char* name = eventBuffer.data() + at + sizeof(inotify_event);
                                   at += sizeof(inotify_event) + event.len;
                                   // This event names no file, so it is tested before the length.
                                   // Looking at unchanged files is harmless, as closedAt ignores
                                   // an equal size.
                                   if ((event.mask & IN_Q_OVERFLOW) != 0) {
                                       // Events were lost: every file is looked at once more.
                                       for (const auto& [file, folder] : files) folder->fileClosed();
                                       continue;
                                   }
                                   if (event.len == 0) continue;
                                   // The name is padded with null bytes up to event.len; they must
                                   // not become part of the key.
                                   const auto it = files.find(std::string(name, ::strnlen(name, event.len)));
                                   if (it != files.end()) it->second->fileClosed();
                               }
                               watch();
                           });
}

CopyFolder::CopyFolder(CopyWatcher& shared, const std::string& parent, const std::string& name)
    : watcher(shared), folder(makeFolder(parent + "/" + name)), printerName(name + ".txt") {
    // Made before the program starts: a confined program may write its own
    // printer file but make no file beside it.
    const FileDescriptor made(
        ::open(printerPath().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!made) {
        // Saved before rmdir can change errno. The destructor does not run when the constructor
        // throws, so the folder is removed here.
        const int error = errno;
        ::rmdir(folder.c_str());
        throw StartError(StartStep::Folder, error, "create " + printerPath());
    }
    // Registered last, once nothing more can fail with the map pointing at this object.
    watcher.files[printerName] = this;
}

CopyFolder::~CopyFolder() {
    // The map holds a plain pointer, so it goes first: an event still queued for this file then
    // finds no entry.
    watcher.files.erase(printerName);
    // Off the event loop: removing a folder may wait on the disk.
    watcher.remover.add({printerPath(), folder});
}

void CopyFolder::fileClosed() {
    struct stat info {};
    if (::stat(printerPath().c_str(), &info) != 0) return;
    // The count is also the new copy's number for read: the third copy reports 3, and read(3)
    // takes copies[2].
    if (ledger.closedAt(static_cast<std::uint64_t>(info.st_size)) && onCopy) onCopy(ledger.copies.size());
}

// Takes in what was written without waiting for its event, which later finds the same size and
// adds nothing.
void CopyFolder::settle() { fileClosed(); }

std::optional<std::string> CopyFolder::read(std::size_t n) const {
    if (n == 0 || n > ledger.copies.size()) return std::nullopt;
    const PrintedCopy& copy = ledger.copies[n - 1];
    const FileDescriptor fd(::open(printerPath().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) return std::nullopt;
    std::string bytes(copy.size, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t r =
            ::pread(fd.get(), bytes.data() + got, bytes.size() - got, static_cast<off_t>(copy.offset + got));
        if (r < 0 && errno == EINTR) continue;
        // Zero means the file now ends before the copy does; the check below then refuses a
        // partial copy.
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    if (got != bytes.size()) return std::nullopt;
    return bytes;
}

void CopyStore::add(const std::string& id, const std::string& key, std::shared_ptr<CopyFolder> folder) {
    entries[id] = Entry{std::move(folder), key, nullptr};
}

// An unknown id and a wrong key get the same answer. The caller shares ownership, so the folder
// outlasts its entry while a download holds it.
std::shared_ptr<CopyFolder> CopyStore::find(const std::string& id, std::string_view key) const {
    const auto it = entries.find(id);
    if (it == entries.end() || !sameSecret(it->second.key, key)) return nullptr;
    return it->second.folder;
}

// Running sessions count at the given allowance, kept ones at their file's real size: two running
// at 1000 and one kept file of 300 give 2300.
std::uint64_t CopyStore::bytesHeld(std::uint64_t eachRunning) const {
    std::uint64_t held = 0;
    for (const auto& [id, entry] : entries) {
        // Kept for download: its program has ended, its file is whole.
        if (entry.expiry) {
            struct stat info {};
            if (::stat(entry.folder->printerPath().c_str(), &info) == 0)
                held += static_cast<std::uint64_t>(info.st_size);
        } else {
            held += eachRunning;
        }
    }
    return held;
}

void CopyStore::removeNow(const std::string& id) { entries.erase(id); }

void CopyStore::removeAfter(const std::string& id, std::chrono::seconds keep) {
    const auto it = entries.find(id);
    if (it == entries.end()) return;
    if (keep.count() == 0) {
        entries.erase(it);
        return;
    }
    // Setting the timer also marks the entry as kept for bytesHeld. Erasing the entry or replacing
    // the timer cancels the wait, and the handler then gets an error and removes nothing.
    it->second.expiry = std::make_unique<boost::asio::steady_timer>(io, keep);
    it->second.expiry->async_wait([this, id](const boost::system::error_code& ec) {
        if (!ec) entries.erase(id);
    });
}

void CopyStore::clear() { entries.clear(); }

}  // namespace quendar::web
