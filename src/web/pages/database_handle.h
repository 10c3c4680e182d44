// The database the search pages answer with. It is read once at start; at
// each request the folder's identity is looked at again, and when quendar-db
// build has put a new database in its place, that one is read and answers
// from then on, while requests that hold the old one finish with it. Used
// from the server's one thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "web/pages/loaded_database.h"

namespace quendar::web {

class DatabaseHandle {
public:
    // `first` is the database read from `folder` at start.
    DatabaseHandle(std::string folder, std::shared_ptr<const LoadedDatabase> first);

    // The database to answer with, or nothing while the folder cannot be
    // read as one (problem() says why).
    std::shared_ptr<const LoadedDatabase> current();
    const std::string& problem() const { return lastProblem; }

private:
    std::string folder;
    std::shared_ptr<const LoadedDatabase> loaded;
    // The folder that could not be read, so that it is not read again at
    // every request; another folder in its place, or this one with files
    // put in or taken out, is tried.
    std::optional<FolderIdentity> failedFolder;
    std::string lastProblem;
};

}  // namespace quendar::web
