// The names in a folder, read through a descriptor of the folder, so that
// what is listed is the folder that was opened, whatever its path now names.
#pragma once

#include <string>
#include <vector>

namespace quendar {

// The entries of a folder ("." and ".." left out), or the errno value that
// kept them from being read (with what was read before it).
struct FolderListing {
    std::vector<std::string> names;
    int error = 0;
};

// Lists the folder open as `folder`; the descriptor stays open and its
// position is not moved (the listing reads through a copy of it).
FolderListing listFolder(int folder);

}  // namespace quendar
