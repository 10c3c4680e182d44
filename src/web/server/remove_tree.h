// Removing a folder and all in it without ever following a symbolic link:
// every step goes through the descriptor of the folder above, so a link
// put in place of a folder is removed as a link, never walked into.
#pragma once

#include <string>

namespace quendar::web {

// Removes `name` in the folder open as `parent` (or AT_FDCWD), and all under
// it. Returns 0, or the errno value of the first failure; a name already
// gone is no failure.
int removeTreeAt(int parent, const std::string& name);

// The same for a whole path.
int removeTree(const std::string& path);

}  // namespace quendar::web
