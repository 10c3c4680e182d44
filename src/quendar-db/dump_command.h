// quendar-db dump: an installed database written back to the source form,
// such that building the dump gives the same files byte for byte.
#pragma once

#include <filesystem>
#include <vector>

#include "quendar-db/source_model.h"
#include "quendar-db/tool_files.h"

namespace quendar::db {

struct DumpResult {
    FolderFiles files;                    // the source folder to write
    std::vector<Diagnostic> diagnostics;  // nothing is to be written when any is an error
};

// Reads and converts the installed database in `folder`; `out` only names
// the source files in the diagnostics.
DumpResult dumpDatabase(const std::filesystem::path& folder, const std::filesystem::path& out);

}  // namespace quendar::db
