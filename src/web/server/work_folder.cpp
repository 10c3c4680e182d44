// Making the work folder and clearing what earlier runs left.
#include "web/server/work_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "io/fs/remove_tree.h"
#include "io/fs/stale_folders.h"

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

// The gateway's folders: named by mkdtemp from the prefix, marked by the
// marker file whose lock their run holds.
std::size_t removeStaleWorkFolders(const std::string& parent, uid_t owner) {
    StaleFolderKind kind;
    kind.named = [](std::string_view name) {
        return name.starts_with(workFolderPrefix) && name.size() == std::strlen(workFolderPrefix) + 6;
    };
    kind.marker = workMarkerName;
    kind.owner = owner;
    const StaleSweep sweep = removeStaleFolders(parent, kind);
    for (const auto& [name, failed] : sweep.failed)
        std::fprintf(stderr, "quendar-web: cannot remove %s/%s, left by an earlier run: %s\n", parent.c_str(),
                     name.c_str(), std::strerror(failed));
    return sweep.removed;
}

}  // namespace quendar::web
