// What a session's program may open, and the Landlock rule set that holds
// it to that: the system's programs, libraries and settings, the database
// and the program's own folder read-only; its own folder, printer file and
// terminal read-write; nothing of another session. The rule set is made
// here, in the server; the child enters it between fork and exec.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/file_descriptor.h"

namespace quendar::web {

// How far a path (and, for a folder, all beneath it) may be used.
enum class Reach {
    Read,   // opened to be read, listed
    Run,    // read, and run as a program
    Write,  // read and written; in a folder, files made and removed too
};

struct PathReach {
    std::string path;
    Reach reach = Reach::Read;
};

// The Landlock version the kernel offers; 0 where it has none (or the
// calls are filtered out).
int landlockVersion();

// The rights a rule set of `version` handles (all those of files but the
// use of devices' ioctls), and those `reach` grants of them, for a folder
// or for a file alone.
std::uint64_t handledRights(int version);
std::uint64_t grantedRights(Reach reach, bool folder, int version);

// What the program at `program` may reach when it runs in `folder`, reading
// `database` and printing into `printerFile` (its terminal is added where
// it is made).
std::vector<PathReach> sessionReach(const std::string& program, const std::string& database, const std::string& folder,
                                    const std::string& printerFile);

// The rule set for `paths` (those that do not exist are left out);
// nothing when the kernel has no Landlock, which the log hears once. Throws
// std::system_error when a rule cannot be made.
FileDescriptor makeRuleSet(const std::vector<PathReach>& paths);

}  // namespace quendar::web
