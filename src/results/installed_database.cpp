// Reading an installed database. The index files go through the program's
// loader so that the tool sees exactly what the program sees.
#include "results/installed_database.h"

#include "io/fatal.h"
#include "io/files.h"
#include "database/index_files.h"
#include "database/index_row.h"
#include "results/text_fill.h"
#include "results/data_files.h"
#include "results/references_page.h"

namespace quendar {

namespace fs = std::filesystem;

namespace {

std::string withoutTrailingBlanks(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

// The program's loader over the folder; its failure names the file it stopped at.
IndexFiles loadInstalledIndex(const fs::path& folder) {
    if (const std::string problem = folderProblem(folder); !problem.empty())
        throw DataError(folder.string() + ": " + problem);
    FileTable files(folder.string());
    IndexFiles db;
    std::size_t loaded = 0;
    try {
        loadIndexFiles(files, db, [&loaded](std::string_view) { ++loaded; });
    } catch (const FatalError& e) {
        const fs::path file = folder / indexFileNames[loaded];
        if (loaded == 0 && e.code == errc::badFileMode && !isFindingCount(db.summary[0]))
            throw DataError(file.string() + ": the database claims " + std::to_string(db.summary[0]) +
                            " findings; it holds at most " + std::to_string(maxFindings));
        throw DataError(file.string() + ": " + std::string(errorMessage(e.code)));
    }
    return db;
}

// The stored fields without their blank fill.
FindingFields findingFields(const std::string& record) {
    const FindingRecord r = parseFindingRecord(record);
    return {withoutTrailingBlanks(r.findingId), static_cast<char>(r.referenceLetter),
            withoutTrailingBlanks(r.pageCitation), withoutTrailingBlanks(r.findingText)};
}

// Records 1 to count.
std::vector<std::string> readFindingRecords(const fs::path& folder, int count) {
    const fs::path path = folder / "DBFIND.DAT";
    // The program reads no record past N, so neither does the tool.
    const std::optional<FileStart> start = readFileStart(path, static_cast<std::size_t>(count) * findingRecordLength);
    if (!start) throw DataError(path.string() + ": no such file");
    const std::string* bytes = &start->bytes;
    const std::size_t records = bytes->size() / findingRecordLength;
    if (records < static_cast<std::size_t>(count))
        throw DataError(path.string() + ": holds " + std::to_string(records) + " records; the database has " +
                        std::to_string(count) + " findings");
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int f = 0; f < count; ++f)
        out.push_back(bytes->substr(static_cast<std::size_t>(f) * findingRecordLength, findingRecordLength));
    return out;
}

// Every descriptor whose bit is set in finding f's row.
std::vector<int> descriptorsOf(const IndexFiles& db, int f) {
    std::vector<int> ids;
    for (int d = 1; d <= maxDescriptors; ++d)
        if (hasDescriptor(db.index, f, d)) ids.push_back(d);
    return ids;
}

// The first line, then a line for as long as the end-of-file test allows,
// as the viewer reads them.
PageLines pageLinesOf(const fs::path& folder, const std::string& file) {
    constexpr int pageFileNumber = 3;
    FileTable files(folder.string());
    PageLines lines;
    try {
        openTextFile(files, pageFileNumber, file);
        lines.push_back(readTextLine(files, pageFileNumber));
        while (!atEndOfFile(files, pageFileNumber)) lines.push_back(readTextLine(files, pageFileNumber));
    } catch (const FatalError& e) {
        if (e.code == errc::inputPastEnd && lines.empty()) return lines;
        throw DataError((folder / file).string() + ": " + std::string(errorMessage(e.code)));
    }
    return lines;
}

}  // namespace quendar
