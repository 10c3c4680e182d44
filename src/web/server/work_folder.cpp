// Making the work folder and clearing what earlier runs left.
#include "web/server/work_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "web/server/remove_tree.h"

namespace quendar::web {

std::string workParent(const std::string& work) {
    if (!work.empty()) return work;
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

WorkFolder::WorkFolder(const std::string& parent) {
    std::string pattern = parent + "/" + workFolderPrefix + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "cannot make a work folder in " + parent);
    where = std::filesystem::absolute(pattern).string();
    // Locked under another name and then renamed: a marker is never seen
    // unlocked while its run is alive.
    const std::string early = where + "/.quendar-web-new";
    lock.reset(::open(early.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!lock || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0 ||
        ::rename(early.c_str(), (where + "/" + workMarkerName).c_str()) != 0) {
        const int error = errno;
        removeTree(where);
        throw std::system_error(error, std::generic_category(), "cannot mark the work folder " + where);
    }
    const std::string text = "quendar-web work folder of process " + std::to_string(::getpid()) + "\n";
    (void)!::write(lock.get(), text.data(), text.size());
}

namespace {

// True when `name` in `parent` is a folder of `owner` (not a link) whose
// marker is a file of `owner` that no live run holds.
bool leftByEarlierRun(int parent, const std::string& name, uid_t owner) {
    struct stat info{};
    if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISDIR(info.st_mode) || info.st_uid != owner) return false;
    const FileDescriptor folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return false;
    struct stat opened{};
    if (::fstat(folder.get(), &opened) != 0 || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino)
        return false;
    const FileDescriptor marker(::openat(folder.get(), workMarkerName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!marker) return false;
    struct stat mark{};
    if (::fstat(marker.get(), &mark) != 0 || !S_ISREG(mark.st_mode) || mark.st_uid != owner) return false;
    // The run that made it holds this lock until it ends, however it ends.
    return ::flock(marker.get(), LOCK_EX | LOCK_NB) == 0;
}

}  // namespace

std::size_t removeStaleWorkFolders(const std::string& parent, uid_t owner) {
    const FileDescriptor dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return 0;
    const int listing = ::fcntl(dir.get(), F_DUPFD_CLOEXEC, 0);
    DIR* entries = listing < 0 ? nullptr : ::fdopendir(listing);
    if (entries == nullptr) {
        if (listing >= 0) ::close(listing);
        return 0;
    }
    std::vector<std::string> candidates;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (name.starts_with(workFolderPrefix) && name.size() == std::strlen(workFolderPrefix) + 6)
            candidates.push_back(name);
    }
    ::closedir(entries);
    std::size_t removed = 0;
    for (const std::string& name : candidates) {
        if (!leftByEarlierRun(dir.get(), name, owner)) continue;
        if (const int failed = removeTreeAt(dir.get(), name))
            std::fprintf(stderr, "quendar-web: cannot remove %s/%s, left by an earlier run: %s\n", parent.c_str(),
                         name.c_str(), std::strerror(failed));
        else
            ++removed;
    }
    return removed;
}

}  // namespace quendar::web
