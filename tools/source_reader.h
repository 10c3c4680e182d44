// Reading a database source folder (findings.txt, references.txt, pages/)
// into the model, with an error or warning, by file and line, for
// everything the installed database could not hold.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "source_model.h"
#include "tool_files.h"

namespace quendar::db {

struct SourceReadResult {
    DatabaseSource source;
    std::vector<Diagnostic> diagnostics;  // the source is usable only without errors
};

// Reads and checks the whole source folder.
SourceReadResult readSourceFolder(const std::filesystem::path& folder);

// The same over files already in memory ("findings.txt", "references.txt",
// "pages/HA.txt", ...); `folder` only names them in the diagnostics.
SourceReadResult readSourceFiles(const FolderFiles& files, const std::filesystem::path& folder);

// The lines of a text file's bytes: split at line feeds, one carriage return
// before each removed; a final line feed ends the last line.
std::vector<std::string> splitSourceLines(const std::string& bytes);

}  // namespace quendar::db
