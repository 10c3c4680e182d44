// Checking an installed database against what the program relies on, with
// warnings for findings the listing would not show whole.
#pragma once

#include <filesystem>
#include <vector>

#include "quendar-db/source_model.h"

namespace quendar::db {

struct CheckResult {
    std::vector<Diagnostic> diagnostics;
    int totalFindings = 0;
};

// Every check over the folder; the database is sound when no diagnostic is an error.
CheckResult checkDatabase(const std::filesystem::path& folder);

}  // namespace quendar::db
