// The database as quendar-db holds it in memory: the findings, the
// references and the page files, between the source folder and the
// installed files. Also the diagnostics the tool reports.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "listing/finding_layout.h"
#include "results/references_page.h"
#include "search/catalogue.h"

namespace quendar::db {

// The record layout of DBFIND.DAT and the size of the year table, as the
// program reads them.
constexpr int idWidth = findingIdWidth;
constexpr int pageWidth = pageCitationWidth;
constexpr int textWidth = findingTextWidth;
constexpr int recordBytes = findingRecordLength;
constexpr int referenceLetters = referenceYearWords;

// One finding, in the order of the database (the first is finding 1).
struct SourceFinding {
    std::string id;                // 1 to 4 characters, no blank at either end
    char referenceLetter = 'A';    // "A"-"Z" or "a"-"d"
    std::string page;              // 0 to 5 characters
    std::vector<int> descriptors;  // ids 1-37, ascending, each once
    std::string text;              // 1 to 246 characters
    int line = 0;                  // where the record starts in findings.txt (0: not from a file)
};

struct DatabaseSource {
    std::vector<SourceFinding> findings;
    std::vector<SourceReference> references;  // in the order of references.txt
    std::map<std::string, PageLines> pages;   // HG included once made or read
    // True when HG.txt is not in the source and @HG.OVL is made from the references.
    bool referencesPageMade = false;
};

// An error or warning about one place of a file (line 0: the file as a whole).
struct Diagnostic {
    std::string file;
    int line = 0;
    bool warning = false;
    std::string message;  // database text in it is code page 437
    int column = 0;       // 0: no column named
    int more = 0;         // how many more of its kind were met and left out after it
};

// The most diagnostics of one kind that are kept and shown: past it they
// are only counted, in the `more` of the last one kept.
constexpr int maxMessagesOfAKind = 100;

// The kind of a message: its text with every number and every quoted part
// left out, so that "unknown key \"a\"" at line 3 and "unknown key \"b\"" at
// line 9 are of one kind.
std::string messageKind(std::string_view message);

// "file:line:column: error: message", the form of every report, with
// control characters shown as escapes and the message's text as UTF-8.
std::string formatDiagnostic(const Diagnostic& d);

// True when any of them is an error.
bool hasErrors(const std::vector<Diagnostic>& diagnostics);

}  // namespace quendar::db
