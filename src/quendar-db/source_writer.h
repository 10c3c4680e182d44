// Writing the model out in the source form: findings.txt, references.txt
// and pages/*.txt, as dump and generate give them.
#pragma once

#include <filesystem>
#include <string>

#include "quendar-db/source_model.h"
#include "quendar-db/tool_files.h"

namespace quendar::db {

// The source files of the model, as UTF-8. pages/HG.txt is left out when
// `referencesPageMade` is set (build makes that page from references.txt).
FolderFiles sourceFiles(const DatabaseSource& source);

// True for the entries a source folder holds (what dump may replace).
bool isSourceEntry(const std::filesystem::path& relative, bool isDirectory);

}  // namespace quendar::db
