// One build at a time into a destination: a lock file beside it
// (".<name>.lock" in its parent) that a run holds from before it clears
// what earlier runs left until its new folder is in place. Another run for
// the same destination waits for it (asleep, in flock) and then finds no
// half-made folder of the first to take for a leftover.
#pragma once

#include <string>

#include "io/file_descriptor.h"

namespace quendar::db {

class DestinationLock {
public:
    // Waits for and takes the lock of `destName` in the folder open as
    // `parent`; ToolError (naming `parentPath`) when it cannot be made.
    DestinationLock(int parent, const std::string& parentPath, const std::string& destName);
    // Removes the lock file, then lets the lock go.
    ~DestinationLock();
    DestinationLock(const DestinationLock&) = delete;
    DestinationLock& operator=(const DestinationLock&) = delete;

private:
    int parent;
    std::string name;
    FileDescriptor held;
};

}  // namespace quendar::db
