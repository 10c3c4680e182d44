// Making the installed files of a database: the three memory-image index
// files, DBFIND.DAT and the page files. The one writer of these formats in
// the C++ code; the database tool and the test fixtures both write through
// it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "database/database.h"
#include "database/finding_record.h"

namespace quendar {

// One finding as it is installed: its record and the descriptors it carries.
struct InstalledFinding {
    FindingRecord record;
    std::vector<int> descriptors;  // ids 1-37; others have no bit and are left out
};

// What an installed database holds, in the database's order (the first
// finding is finding 1).
struct DatabaseContents {
    std::vector<InstalledFinding> findings;
    ReferenceYears referenceYears;
    // Page file name ("@HA.OVL") -> exactly its lines.
    std::map<std::string, std::vector<std::string>> pages;
};

// Installed file name -> its bytes.
using DatabaseFiles = std::map<std::string, std::string>;

// The words of the three index files.
std::vector<std::int16_t> summaryWordsOf(
    const std::vector<InstalledFinding>& findings);  // JSUM.BIN: N, then entries 1-37
std::vector<std::int16_t> indexWordsOf(const std::vector<InstalledFinding>& findings);  // JINT.BIN: 3 words a finding
std::vector<std::int16_t> referenceWordsOf(const ReferenceYears& years);                // REFYR.BIN: 30 years

// A page file's bytes: each line ended by CR LF, then one Ctrl-Z.
std::string pageFileBytes(const std::vector<std::string>& lines);

// Every installed file, by name.
DatabaseFiles installedFiles(const DatabaseContents& contents);

// True for the names an installed database folder holds.
bool isInstalledFileName(const std::string& name);

}  // namespace quendar
