// The tool's model of a database handed to the database writer: what
// `build` and `dump` install, and what they compare against.
#pragma once

#include "database/database_writer.h"
#include "quendar-db/source_model.h"
#include "quendar-db/tool_files.h"

namespace quendar::db {

// One finding's record and descriptors.
InstalledFinding installedFinding(const SourceFinding& finding);

// The findings, the reference years and the page files of the model.
DatabaseContents installedContents(const DatabaseSource& source);

// Every installed file, by name.
FolderFiles installedFiles(const DatabaseSource& source);

}  // namespace quendar::db
