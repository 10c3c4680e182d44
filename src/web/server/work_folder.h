// The server's own folder under --work. Each run makes a fresh one named
// quendar-web-XXXXXX and holds a lock on the marker file in it for as long
// as it runs. A run killed outright leaves its folder behind, printed copies
// and all; the next run removes the folders whose marker nobody holds any
// more, and nothing else: never a folder without the marker, of another
// owner, reached through a link, or of a run still going.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "io/file_descriptor.h"

namespace quendar::web {

inline constexpr const char* workFolderPrefix = "quendar-web-";
inline constexpr const char* workMarkerName = ".quendar-web-run";

// Where the work folder is made: --work, else $TMPDIR, else /tmp.
std::string workParent(const std::string& work);

class WorkFolder {
public:
    // Makes a fresh folder (mode 0700) in `parent` with its marker locked.
    explicit WorkFolder(const std::string& parent);
    const std::string& path() const { return where; }

private:
    std::string where;
    FileDescriptor lock;
};

// Removes the folders of `owner` in `parent` that earlier runs left, and
// says how many; one that cannot be removed is named on stderr.
std::size_t removeStaleWorkFolders(const std::string& parent, uid_t owner);

}  // namespace quendar::web
