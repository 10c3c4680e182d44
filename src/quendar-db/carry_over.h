// What others wrote into a database folder while a run replaced it. The
// folders are exchanged in one step; whatever was put in the old one by
// then (a printed copy appended, a file of the user's own), or is put in it
// afterwards through a descriptor or a working folder still held in it, is
// moved into the new folder before the old one is removed. Only the files
// of the replaced database itself go with the old folder.
#pragma once

#include <string>
#include <vector>

#include "quendar-db/folder_install.h"

namespace quendar::db {

// Whether `relative` is the printed copies file the program appends to when
// it runs in the folder: kept with the folder whatever the tool writes.
bool isPrintedCopies(const std::filesystem::path& relative);

// Moves what is not the database's (`owned` says what is) from the folder
// `oldName` into `newName`, both in the folder open as `parent`, removes
// the rest and then the old folder. The printed copies already linked into
// the new folder are simply let go from the old; others are moved, or where
// the new folder has a file of that name by now, added to its end under the
// program's lock. Returns what could not be carried (relative paths); it
// stays, with the old folder.
std::vector<std::string> retireOldFolder(int parent, const std::string& oldName, const std::string& newName,
                                         const OwnedEntry& owned, const InstallStep& step);

}  // namespace quendar::db
