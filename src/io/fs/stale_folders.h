// The sweep of folders that runs of a program made for themselves and left
// behind when they were killed. A run holds a lock (flock) for as long as it
// works in its folder, on the folder itself or on a marker file in it; a
// folder is left by an earlier run only when nobody holds that lock any
// more. The sweep removes such folders and nothing else: never one of
// another owner, one reached through a link, or one of a run still going.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/fs/remove_tree.h"

namespace quendar {

// What marks a folder as one a run of the program made.
struct StaleFolderKind {
    // A name the program gives such folders.
    std::function<bool(std::string_view name)> named;
    // The file in the folder whose lock its run holds; empty: the run locks
    // the folder itself.
    std::string marker;
    // The user whose runs made them.
    uid_t owner = 0;
    // Asked last, with the folder's path, while its lock is held: whether
    // what it holds may go. Empty: all of it may.
    std::function<bool(const std::string& folder)> removable;
};

// What a sweep did: how many folders it removed, and each one it could not
// remove (its name and the errno value of the failure).
struct StaleSweep {
    std::size_t removed = 0;
    std::vector<std::pair<std::string, int>> failed;
};

// Removes the folders of `kind` in `parent` that earlier runs left; the lock
// is held while a folder is removed. A `parent` that cannot be read is a
// sweep that found nothing.
StaleSweep removeStaleFolders(const std::string& parent, const StaleFolderKind& kind, const RemovalStep& step = {});

}  // namespace quendar
