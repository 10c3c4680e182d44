// Removing a folder and all in it without ever following a symbolic link:
// every step goes through the descriptor of the folder above, so a link
// put in place of a folder is removed as a link, never walked into.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quendar {

// Called before each removal, with "remove a file" (any entry that is not a
// folder) or "remove a folder"; a test stops a run there to see what it leaves.
using RemovalStep = std::function<void(std::string_view step)>;

// Removes `name` in the folder open as `parent` (or AT_FDCWD), and all under
// it. Returns 0, or the errno value of the first failure (what could not be
// removed stays); a name already gone is no failure.
int removeTreeAt(int parent, const std::string& name, const RemovalStep& step = {});

// The same for a whole path.
int removeTree(const std::string& path, const RemovalStep& step = {});

}  // namespace quendar
