// Folder removal by descriptors, a depth at a time.
#include "io/fs/remove_tree.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "io/file_descriptor.h"
#include "io/fs/folder_listing.h"

namespace quendar {

namespace {

// Deeper than any folder the programs make; it bounds the descriptors a removal holds.
constexpr int deepest = 32;

void stepTo(const RemovalStep& step, std::string_view what) {
    if (step) step(what);
}

int removeIn(int parent, const std::string& name, int depth, const RemovalStep& step);

// Removes everything in the folder open as `folder`.
int emptyFolder(const FileDescriptor& folder, int depth, const RemovalStep& step) {
    // The named folder is depth 0, so one at depth 32 is still emptied and one at 33 is refused
    // unlisted; removeIn then removes that one only if it is empty.
    if (depth > deepest) return ELOOP;
    const FolderListing listing = listFolder(folder.get());
    // A listing that broke off still has its names removed, but its error counts as the first.
    int first = listing.error;
    for (const std::string& name : listing.names) {
        const int error = removeIn(folder.get(), name, depth + 1, step);
        if (error != 0 && first == 0) first = error;
    }
    return first;
}

int removeIn(int parent, const std::string& name, int depth, const RemovalStep& step) {
    stepTo(step, "remove a file");
    if (::unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT) return 0;
    // These two codes can mean the name is a folder (EISDIR on Linux, EPERM in POSIX); any other
    // is final.
    if (errno != EISDIR && errno != EPERM) return errno;
    const FileDescriptor folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return errno == ENOENT ? 0 : errno;
    const int emptied = emptyFolder(folder, depth, step);
    stepTo(step, "remove a folder");
    if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) return 0;
    // The failure inside explains more: a file kept by EACCES would otherwise be reported as
    // ENOTEMPTY.
    return emptied != 0 ? emptied : errno;
}

}  // namespace

int removeTreeAt(int parent, const std::string& name, const RemovalStep& step) {
    return removeIn(parent, name, 0, step);
}

// With AT_FDCWD a relative path starts at the working directory.
int removeTree(const std::string& path, const RemovalStep& step) { return removeIn(AT_FDCWD, path, 0, step); }

}  // namespace quendar
