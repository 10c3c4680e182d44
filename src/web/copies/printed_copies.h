// A session's folder and its printed copies. The program appends every copy
// to its printer file and closes the file at the copy's end; each close that
// made the file longer marks the end of one copy, which is then offered for
// download until the session's files are removed. The printer files of all
// sessions lie in one folder, watched by one inotify instance for the whole
// server: a session holds no descriptor and no watch of its own for them.
#pragma once

#include <sys/types.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/fs/background_remover.h"

namespace quendar::web {

// One printed copy: where it lies in the printer file.
struct PrintedCopy {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// The ends of copies, from the printer file's sizes at each close.
// Pure, so that the rule is tested without files.
struct CopyLedger {
    std::vector<PrintedCopy> copies;
    std::uint64_t end = 0;

    // The file was closed at `size` bytes: true when that adds a copy.
    bool closedAt(std::uint64_t size);
};

class CopyFolder;

// The folder of every session's printer file and the one watch on it. It
// outlives the CopyFolders made with it; `remover` outlives it.
class CopyWatcher {
public:
    // Makes the folder (mode 0700) and starts watching it; the folders and
    // files of sessions are given to `remover` when they go.
    CopyWatcher(boost::asio::io_context& io, std::string folder, BackgroundRemover& remover);
    CopyWatcher(const CopyWatcher&) = delete;
    CopyWatcher& operator=(const CopyWatcher&) = delete;

    const std::string& folder() const { return where; }

private:
    friend class CopyFolder;
    void watch();

    std::string where;
    boost::asio::posix::stream_descriptor events;
    std::array<char, 4096> eventBuffer{};
    std::map<std::string, CopyFolder*> files;  // by printer file name
    BackgroundRemover& remover;
};

class CopyFolder {
public:
    // Makes the folder (mode 0700) `parent`/`name`; its printer file is
    // `name`.txt in the watcher's folder.
    CopyFolder(CopyWatcher& watcher, const std::string& parent, const std::string& name);
    // Gives the folder, all in it and the printer file to the remover.
    ~CopyFolder();
    CopyFolder(const CopyFolder&) = delete;
    CopyFolder& operator=(const CopyFolder&) = delete;

    const std::string& path() const { return folder; }
    std::string printerPath() const { return watcher.folder() + "/" + printerName; }
    const std::vector<PrintedCopy>& copies() const { return ledger.copies; }

    // The bytes of copy `n` (counted from 1), or nothing.
    std::optional<std::string> read(std::size_t n) const;

    // Looks at the file once more: a copy still open when the program went.
    void settle();

    // Called with the number of copies each time one is added.
    std::function<void(std::size_t)> onCopy;

private:
    friend class CopyWatcher;
    void fileClosed();

    CopyWatcher& watcher;
    std::string folder;
    std::string printerName;
    CopyLedger ledger;
};

// The folders of live and recently ended sessions, by the session's public
// id; each is reached only with its session's copy key. A folder is removed
// when its copies can no longer be downloaded: at once when its tab went
// away, otherwise a while after its program ended.
class CopyStore {
public:
    explicit CopyStore(boost::asio::io_context& context) : io(context) {}

    void add(const std::string& id, const std::string& key, std::shared_ptr<CopyFolder> folder);
    // The folder of `id` when `key` is its copy key; nothing otherwise (an
    // unknown id and a wrong key look the same).
    std::shared_ptr<CopyFolder> find(const std::string& id, std::string_view key) const;
    // The bytes the folders held may take in all: a folder whose program
    // has ended its printer file's size, one still running `eachRunning`
    // (the most its program may write).
    std::uint64_t bytesHeld(std::uint64_t eachRunning) const;
    void removeNow(const std::string& id);
    void removeAfter(const std::string& id, std::chrono::seconds keep);
    void clear();

private:
    struct Entry {
        std::shared_ptr<CopyFolder> folder;
        std::string key;
        std::unique_ptr<boost::asio::steady_timer> expiry;
    };
    boost::asio::io_context& io;
    std::map<std::string, Entry> entries;
};

}  // namespace quendar::web
