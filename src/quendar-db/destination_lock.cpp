// Taking the destination's lock. The lock file is removed when a run ends,
// so a run that waited may wake holding a file no longer at the name: it
// then opens the name again. Only the holder of the file at the name holds
// the lock.
#include "quendar-db/destination_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "quendar-db/tool_files.h"

namespace quendar::db {

namespace {

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

DestinationLock::DestinationLock(int parentFolder, const std::string& parentPath, const std::string& destName)
    : parent(parentFolder), name("." + destName + ".lock") {
    const auto failed = [&](const char* what) {
        return ToolError(parentPath + "/" + name + ": cannot " + what +
                         " the lock of the destination: " + std::strerror(errno));
    };
    for (;;) {
        // Read only: a lock file another user made can be locked too. Never
        // through a link, and a pipe put in its place is not waited on.
        held.reset(::openat(parent, name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
        if (!held) throw failed("make");
        struct stat opened {};
        if (::fstat(held.get(), &opened) != 0) throw failed("read");
        if (!S_ISREG(opened.st_mode))
            throw ToolError(parentPath + "/" + name + ": is not a file; the destination cannot be locked");
        while (::flock(held.get(), LOCK_EX) != 0)
            if (errno != EINTR) throw failed("take");
        struct stat named {};
        if (::fstatat(parent, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, named)) return;
        // Removed (or replaced) by the run that held it: the name is tried again.
    }
}

DestinationLock::~DestinationLock() {
    // Removed while held: a run that waits on this file sees it gone and
    // starts again at the name.
    ::unlinkat(parent, name.c_str(), 0);
}

}  // namespace quendar::db
