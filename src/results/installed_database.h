// Reading an installed database: the index files through the program's own
// loader, the records of DBFIND.DAT and the page files.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "listing/finding_layout.h"
#include "database/database.h"
#include "search/catalogue.h"
#include "results/references_page.h"

namespace quendar {

// Loads the three index files with the program's own loader. A file the
// program could not load is a DataError naming the file and the program's
// message; so is a finding count outside 0 to 820.
IndexFiles loadInstalledIndex(const std::filesystem::path& folder);

// The fields of one DBFIND.DAT record, trailing blanks of id, page and text removed.
struct FindingFields {
    std::string id;
    char referenceLetter = ' ';
    std::string page;
    std::string text;
};
FindingFields findingFields(const std::string& record);

// The first `count` 256-byte records of DBFIND.DAT; DataError when the file
// is missing or holds fewer.
std::vector<std::string> readFindingRecords(const std::filesystem::path& folder, int count);

// The descriptor ids (ascending) that finding f carries.
std::vector<int> descriptorsOf(const IndexFiles& db, int f);

// The lines of page file `file` in `folder` as the viewer reads them, through
// the program's own text-file reading; empty when the file has no line at
// all. A file the program could not open or read is a DataError.
PageLines pageLinesOf(const std::filesystem::path& folder, const std::string& file);

}  // namespace quendar
