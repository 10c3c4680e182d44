// Following the database folder by its identity.
#include "web/pages/database_handle.h"

#include "results/data_files.h"

namespace quendar::web {

// Looks at the folder's identity on each current() and loads again only when it differs. A reload
// replaces the shared pointer, so a request holding the old database keeps it alive.
DatabaseHandle::DatabaseHandle(std::string path, std::shared_ptr<const LoadedDatabase> first)
    : folder(std::move(path)), loaded(std::move(first)) {}

std::shared_ptr<const LoadedDatabase> DatabaseHandle::current() {
    const auto now = folderIdentity(folder);
    if (!now) {
        lastProblem = folder + ": no such folder";
        return nullptr;
    }
    // The problem is cleared here too: the folder may have been missing before and come back
    // unchanged.
    if (loaded && loaded->identity == *now) {
        lastProblem.clear();
        return loaded;
    }
    if (failedFolder && *failedFolder == *now) return nullptr;
    try {
        loaded = loadDatabase(folder);
        failedFolder.reset();
        lastProblem.clear();
        return loaded;
    } catch (const DataError& e) {
        loaded.reset();
        failedFolder = now;
        lastProblem = e.what();
        return nullptr;
    }
}

}  // namespace quendar::web
