// Finding, checking and removing the folders earlier runs left.
#include "io/fs/stale_folders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "io/file_descriptor.h"
#include "io/fs/folder_listing.h"

namespace quendar {

namespace {

// The lock of the folder `name` in `parent` when it is a real folder of the
// owner (not a link) whose lock nobody holds; nothing otherwise.
FileDescriptor lockIfLeft(int parent, const std::string& name, const StaleFolderKind& kind) {
    struct stat info {};
    if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return {};
    if (!S_ISDIR(info.st_mode) || info.st_uid != kind.owner) return {};
    FileDescriptor folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return {};
    struct stat opened {};
    if (::fstat(folder.get(), &opened) != 0 || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino) return {};
    FileDescriptor lock = std::move(folder);
    if (!kind.marker.empty()) {
        lock.reset(::openat(lock.get(), kind.marker.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        struct stat mark {};
        if (!lock || ::fstat(lock.get(), &mark) != 0 || !S_ISREG(mark.st_mode) || mark.st_uid != kind.owner) return {};
    }
    // The run that made it holds this lock until it ends, however it ends.
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) return {};
    return lock;
}

}  // namespace

StaleSweep removeStaleFolders(const std::string& parent, const StaleFolderKind& kind, const RemovalStep& step) {
    StaleSweep sweep;
    const FileDescriptor dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return sweep;
    for (const std::string& name : listFolder(dir.get()).names) {
        if (!kind.named(name)) continue;
        const FileDescriptor lock = lockIfLeft(dir.get(), name, kind);
        if (!lock) continue;
        if (kind.removable && !kind.removable(parent + "/" + name)) continue;
        if (const int failed = removeTreeAt(dir.get(), name, step)) sweep.failed.emplace_back(name, failed);
        else ++sweep.removed;
    }
    return sweep;
}

}  // namespace quendar
