// The database as the search pages serve it: read once through the
// program's own loader and never changed afterwards, so that a request can
// hold it by a shared pointer while a newer one takes its place.
#pragma once

#include <sys/types.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/database.h"
#include "program/program_state.h"
#include "results/finding_rows.h"
#include "results/references_page.h"

namespace quendar::web {

// Which folder a path names, and when its entries last changed: a folder
// exchanged for another under the same name (as quendar-db build puts a new
// database in place) is another one, and so is a folder whose files were
// put in or taken out since.
struct FolderIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    long long changedSeconds = 0;
    long changedNanoseconds = 0;
    bool operator==(const FolderIdentity&) const = default;
};

// Nothing when the path cannot be followed to anything.
std::optional<FolderIdentity> folderIdentity(const std::string& path);

// One page file of the menus: its short name ("HA"), the menu item that
// shows it, and its lines (the first, never shown, included).
struct InfoPage {
    std::string shortName;
    std::string menuItem;  // "Introduction - What this program does"
    bool present = false;  // false when the database has no such file
    PageLines lines;
};

struct LoadedDatabase {
    ProgramState settings;          // the program's settings: title, organisation, line width
    DescriptorCatalogue catalogue;  // with the entry counts of JSUM.BIN
    IndexFiles index;
    std::vector<std::string> records;  // DBFIND.DAT, records 1 to totalFindings
    ReferenceCitations citations;
    std::vector<InfoPage> pages;  // in the order of the menus
    FolderIdentity identity;
    // The search page's texts of the findings and the descriptors, made as
    // the database is read (page_texts.h): a page lists at most 25 findings,
    // each wrapped by the listing's rules, and the form offers all 37
    // descriptors; made once, each request only puts them together.
    std::vector<std::string> findingItems;                          // element n - 1 for finding n
    std::array<std::string, maxDescriptors + 1> descriptorChoices;  // element d for descriptor d

    ListingSource source() const { return {catalogue, index, records, citations}; }
    const InfoPage* page(std::string_view shortName) const;
};

// Reads the database in `folder`; a DataError (naming the file and what the
// program's loader found) when it is not a database.
std::shared_ptr<const LoadedDatabase> loadDatabase(const std::string& folder);

}  // namespace quendar::web
