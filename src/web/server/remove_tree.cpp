// Folder removal by descriptors.
#include "web/server/remove_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "io/file_descriptor.h"

namespace quendar::web {

namespace {

// Deeper than any session folder gets; it bounds the descriptors a removal holds.
constexpr int deepest = 32;

// Calls emptyFolder for a folder, which calls back here for each name in it, one level deeper.
int removeIn(int parent, const std::string& name, int depth);

// Removes everything in the folder open as `folder`.
int emptyFolder(const FileDescriptor& folder, int depth) {
    // The folder first named is at depth 0, so one at 32 is still emptied and one at 33 gives
    // ELOOP.
    if (depth > deepest) return ELOOP;
    // fdopendir takes over the descriptor it is given and closedir closes it, so it gets a
    // duplicate and `folder` stays open for the removals below.
    const int listing = ::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0);
    if (listing < 0) return errno;
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr) {
        const int error = errno;
        ::close(listing);
        return error;
    }
    // Names are gathered first, so that nothing is deleted while readdir is still walking the
    // folder.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    int first = 0;
    for (const std::string& name : names) {
        const int error = removeIn(folder.get(), name, depth + 1);
        // A failure does not end the loop: the other entries are still removed, and the first
        // error is kept.
        if (error != 0 && first == 0) first = error;
    }
    return first;
}

int removeIn(int parent, const std::string& name, int depth) {
    // Tried as a file first, which removes a symbolic link itself.
    if (::unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT) return 0;
    // Unlinking a folder gives EISDIR on Linux, EPERM under POSIX.
    if (errno != EISDIR && errno != EPERM) return errno;
    const FileDescriptor folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return errno == ENOENT ? 0 : errno;
    const int emptied = emptyFolder(folder, depth);
    if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) return 0;
    // The error from inside explains more than the ENOTEMPTY it leads to here.
    return emptied != 0 ? emptied : errno;
}

}  // namespace

int removeTreeAt(int parent, const std::string& name) { return removeIn(parent, name, 0); }

int removeTree(const std::string& path) { return removeIn(AT_FDCWD, path, 0); }

}  // namespace quendar::web
