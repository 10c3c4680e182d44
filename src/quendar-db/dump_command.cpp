// From the installed files back to the source form. The database is checked
// first; the source made is then read and built again in memory, so that a
// dump that would not give back the same files says so before it is written.
#include "quendar-db/dump_command.h"

#include "quendar-db/database_check.h"
#include "quendar-db/installed_files.h"
#include "results/installed_database.h"
#include "results/references_page.h"
#include "quendar-db/source_reader.h"
#include "quendar-db/source_writer.h"

namespace quendar::db {

namespace fs = std::filesystem;

namespace {

// The references REFYR.BIN holds, with the citations of a references page
// that build made, when it is one; `pageMade` tells whether it is.
std::vector<SourceReference> referencesOf(const IndexFiles& db, const PageLines& page, bool& pageMade) {
    std::vector<SourceReference> references;
    for (int slot = 0; slot < referenceLetters; ++slot) {
        const int year = db.referenceYears.years[static_cast<std::size_t>(slot)];
        if (year != 0) references.push_back({referenceLetterAt(slot), year, "", 0});
    }
    pageMade = false;
    const auto fromPage = readReferencesPage(page);
    if (!fromPage || fromPage->size() != references.size()) return references;
    for (std::size_t i = 0; i < references.size(); ++i) {
        const SourceReference& p = (*fromPage)[i];
        if (p.letter != references[i].letter || p.year != references[i].year) return references;
    }
    for (std::size_t i = 0; i < references.size(); ++i) references[i].citation = (*fromPage)[i].citation;
    pageMade = makeReferencesPage(references) == page;
    return references;
}

// Where two file contents first differ, for the warning.
std::string firstDifference(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return "first difference at byte " + std::to_string(i) + " (" + std::to_string(a.size()) + " bytes against " +
           std::to_string(b.size()) + ")";
}

}  // namespace

// Check, convert, and prove the round trip in memory.
DumpResult dumpDatabase(const fs::path& folder, const fs::path& out) {
    DumpResult result;
    auto& diags = result.diagnostics;
    for (const Diagnostic& d : checkDatabase(folder).diagnostics)
        if (!d.warning) diags.push_back(d);
    if (hasErrors(diags)) return result;

    const IndexFiles db = loadInstalledIndex(folder);
    const std::vector<std::string> records = readFindingRecords(folder, db.totalFindings);
    DatabaseSource source;
    const std::string recordsFile = (folder / "DBFIND.DAT").string();
    for (int f = 1; f <= db.totalFindings; ++f) {
        const std::string& record = records[static_cast<std::size_t>(f - 1)];
        const FindingFields fields = findingFields(record);
        const std::string who = "finding " + std::to_string(f) + ": ";
        if (!fields.id.empty() && fields.id.front() == ' ')
            diags.push_back(
                {recordsFile, 0, false, who + "the id begins with a blank, which the source form cannot hold"});
        if (!fields.page.empty() && fields.page.front() == ' ')
            diags.push_back(
                {recordsFile, 0, false, who + "the page begins with a blank, which the source form cannot hold"});
        if (!fields.text.empty() && fields.text.front() == ' ')
            diags.push_back(
                {recordsFile, 0, false, who + "the text begins with a blank, which the source form cannot hold"});
        source.findings.push_back(
            {fields.id, fields.referenceLetter, fields.page, descriptorsOf(db, f), fields.text, 0});
    }

    for (const std::string& name : pageNames()) {
        const std::string file = pageFileName(name);
        source.pages[name] = pageLinesOf(folder, file);
        for (const std::string& line : source.pages[name])
            if (line.find('\n') != std::string::npos)
                diags.push_back({(folder / file).string(), 0, false,
                                 "a line holds a line feed, which the source form cannot hold"});
    }
    source.references = referencesOf(db, source.pages["HG"], source.referencesPageMade);
    if (hasErrors(diags)) return result;

    result.files = sourceFiles(source);
    const SourceReadResult reread = readSourceFiles(result.files, out);
    for (const Diagnostic& d : reread.diagnostics) {
        if (d.warning) continue;
        Diagnostic e = d;
        e.message = "the dump would not build: " + d.message;
        diags.push_back(e);
    }
    if (hasErrors(diags)) return result;

    // Files build would write differently: say so, but the dump is still useful.
    const FolderFiles rebuilt = installedFiles(reread.source);
    for (const auto& [name, bytes] : rebuilt) {
        const std::optional<FileStart> start = readFileStart(folder / name, bytes.size() + 1);
        const std::string installed = start ? start->bytes : "";
        if (installed != bytes)
            diags.push_back({(folder / name).string(), 0, true,
                             "building the dump gives a different file: " + firstDifference(installed, bytes)});
    }
    return result;
}

}  // namespace quendar::db
