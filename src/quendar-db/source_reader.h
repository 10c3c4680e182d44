// Reading a database source folder (findings.txt, references.txt, pages/)
// into the model, with an error or warning, by file and line, for
// everything the installed database could not hold.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "quendar-db/source_model.h"
#include "quendar-db/tool_files.h"

namespace quendar::db {

struct SourceReadResult {
    DatabaseSource source;
    std::vector<Diagnostic> diagnostics;  // the source is usable only without errors
};

// Reads and checks the whole source folder.
SourceReadResult readSourceFolder(const std::filesystem::path& folder);

// The same over files already in memory ("findings.txt", "references.txt",
// "pages/HA.txt", ...), as UTF-8, each converted to code page 437 before it
// is read; `folder` only names them in the diagnostics. The files named in
// `unread` are there but could not be read (their error is reported
// already): they are not called missing, and no check that needs what they
// hold is made, so that one unreadable file is one error.
SourceReadResult readSourceFiles(const FolderFiles& files, const std::filesystem::path& folder,
                                 const std::set<std::string>& unread = {});

// The checks of a page's lines (what the viewer can show), as build makes
// them; `file` names the page in the diagnostics.
void checkPageLines(const PageLines& lines, const std::string& file, std::vector<Diagnostic>& out);

// The largest source file the tool reads: far more than 820 findings need.
constexpr std::size_t maxSourceFileBytes = 4 << 20;

// The lines of a text file's bytes: split at line feeds, one carriage return
// before each removed; a final line feed ends the last line.
std::vector<std::string> splitSourceLines(const std::string& bytes);

}  // namespace quendar::db
