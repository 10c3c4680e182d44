// Putting a finished folder in place so that the destination always names
// a whole one, and nothing that others wrote into it is lost.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "quendar-db/tool_files.h"

namespace quendar::db {

// Which entries of an existing folder make it one the tool may replace:
// called with each entry's path relative to the folder.
using OwnedEntry = std::function<bool(const std::filesystem::path& relative, bool isDirectory)>;

// Called before each step of installFolder that changes the file system,
// with the step's name; a test stops the run there to see what it leaves,
// or acts there as another process would.
using InstallStep = std::function<void(std::string_view step)>;

// Writes `files` into a new folder beside `dest` ("<dest>.tmp-XXXXXX"),
// syncs it, and exchanges it with `dest` in one step, so that at every
// instant `dest` names the old folder or the new one, each whole. An existing
// `dest` is replaced only when every entry in it is one `owned` accepts (or
// the printed copies); otherwise ToolError and nothing is changed. What
// others write into `dest` while the run works is carried into the new
// folder (carry_over.h); what cannot be is a ToolError that names it, once
// the new folder is in place, and stays in the old folder.
//
// Runs for one destination take turns (destination_lock.h). Folders that an
// earlier run left beside `dest` (killed before it could remove them) are
// removed first, when they are plainly the tool's own: named
// "<dest>.tmp-XXXXXX" or "<dest>.old-XXXXXX", real folders of this user that
// no running tool holds, with nothing in them that `owned` does not accept.
void installFolder(const std::filesystem::path& dest, const FolderFiles& files, const OwnedEntry& owned,
                   const InstallStep& step = {});

}  // namespace quendar::db
