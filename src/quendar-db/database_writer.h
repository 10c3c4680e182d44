// Making the installed files of a database from the model: the three
// memory-image index files, DBFIND.DAT and the page files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "source_model.h"
#include "tool_files.h"

namespace quendar::db {

// The words of the three index files for these findings and references.
std::vector<std::int16_t> summaryWordsOf(const DatabaseSource& source);    // JSUM.BIN: N, then entries 1-37
std::vector<std::int16_t> indexWordsOf(const DatabaseSource& source);      // JINT.BIN: 3 words a finding
std::vector<std::int16_t> referenceWordsOf(const DatabaseSource& source);  // REFYR.BIN: 30 years

// One 256-byte record of DBFIND.DAT.
std::string findingRecord(const SourceFinding& finding);

// A page file's bytes: each line ended by CR LF, then one Ctrl-Z.
std::string pageFileBytes(const PageLines& lines);

// Every installed file, by name.
FolderFiles installedFiles(const DatabaseSource& source);

// True for the names an installed database folder holds (what build may replace).
bool isInstalledFileName(const std::string& name);

}  // namespace quendar::db
