// Reading a database folder whole: the index files through the program's
// loader, the records, the references' citations and the page files.
#include "web/pages/loaded_database.h"

#include <sys/stat.h>

#include "program/load_index_files.h"
#include "results/data_files.h"
#include "results/installed_database.h"
#include "search/catalogue.h"
#include "start/menus.h"
#include "start/run_program.h"
#include "web/pages/page_texts.h"

namespace quendar::web {

namespace {

// "(A) Introduction - What this program does." -> "Introduction - What this program does"
std::string itemText(std::string_view item) {
    if (item.size() > 4 && item[0] == '(') item.remove_prefix(4);
    while (!item.empty() && (item.back() == '.' || item.back() == '?')) item.remove_suffix(1);
    return std::string(item);
}

// The page files the menus show, each with the item that shows it.
std::vector<InfoPage> menuPages() {
    std::vector<InfoPage> pages;
    for (std::size_t i = 0; i < 10; ++i)
        pages.push_back({"H" + std::string(1, static_cast<char>('A' + i)), itemText(informationItems[i]), false, {}});
    pages.push_back({"SB", itemText(searchItems[0]), false, {}});
    pages.push_back({"SD", itemText(searchItems[2]), false, {}});
    return pages;
}

}  // namespace

std::optional<FolderIdentity> folderIdentity(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FolderIdentity{info.st_dev, info.st_ino, static_cast<long long>(info.st_mtim.tv_sec), info.st_mtim.tv_nsec};
}

const InfoPage* LoadedDatabase::page(std::string_view shortName) const {
    for (const InfoPage& p : pages)
        if (p.shortName == shortName) return &p;
    return nullptr;
}

// The identity is taken before the files are read and checked after: a
// folder exchanged while it was read is read again.
std::shared_ptr<const LoadedDatabase> loadDatabase(const std::string& folder) {
    for (int attempt = 0;; ++attempt) {
        const auto before = folderIdentity(folder);
        auto db = std::make_shared<LoadedDatabase>();
        giveSettings(db->settings);
        db->index = loadInstalledIndex(folder);
        buildCatalogue(db->catalogue, maxDescriptors);
        giveEntryCounts(db->catalogue, db->index);
        db->settings.totalFindings = db->index.totalFindings;
        db->records = readFindingRecords(folder, db->index.totalFindings);
        db->citations = referenceCitations(folder);
        db->pages = menuPages();
        for (InfoPage& page : db->pages) {
            try {
                page.lines = pageLinesOf(folder, pageFileName(page.shortName));
                page.present = true;
            } catch (const DataError&) {
                // A page the database lacks: the program would stop there; the page says so.
            }
        }
        for (int finding = 1; finding <= static_cast<int>(db->records.size()); ++finding)
            db->findingItems.push_back(findingItemHtml(*db, finding));
        for (int d = 1; d <= maxDescriptors; ++d)
            db->descriptorChoices[static_cast<std::size_t>(d)] = descriptorChoiceHtml(db->catalogue, d);
        const auto after = folderIdentity(folder);
        if (before && after && *before == *after) {
            db->identity = *after;
            return db;
        }
        if (attempt == 2) throw DataError(folder + ": the folder changed three times while it was read");
    }
}

}  // namespace quendar::web
