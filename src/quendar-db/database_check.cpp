// The checks of an installed database: the memory-image containers, the
// finding count against the index, the entry counts against the index, a
// record for every finding, the page files, and the listing's wrapping.
// The index files are loaded through the program's own loader first; the
// stricter checks on their raw bytes follow.
#include "quendar-db/database_check.h"

#include <unistd.h>

#include <map>
#include <set>

#include "quendar-db/finding_wrap.h"
#include "results/installed_database.h"
#include "io/fatal.h"
#include "io/files.h"
#include "database/index_files.h"
#include "database/index_row.h"
#include "database/memory_image.h"
#include "quendar-db/source_reader.h"
#include "quendar-db/tool_files.h"

namespace quendar::db {

namespace fs = std::filesystem;

namespace {

struct Checker {
    fs::path folder;
    std::vector<Diagnostic>& out;
    void error(const std::string& file, std::string message) {
        out.push_back({(folder / file).string(), 0, false, std::move(message)});
    }
    void warning(const std::string& file, std::string message) {
        out.push_back({(folder / file).string(), 0, true, std::move(message)});
    }
};

// The largest page file the tool reads; the program's pages are a few
// kilobytes.
constexpr std::size_t maxPageFileBytes = 1 << 20;

// Opens a data file with the program's own opening, so that a file the
// program refuses gets exactly the program's report, then reads at most
// `maxBytes` of it. Nothing when the file cannot be used.
std::optional<FileStart> openAsProgram(Checker& c, const std::string& name, std::size_t maxBytes,
                                       const std::string& missingNote) {
    const fs::path path = c.folder / name;
    const DataFileOpening opening = tryOpenDataFile(path.string(), DataFileUse::Read);
    if (!opening.fd) {
        const std::string report = "\"" + std::string(errorMessage(opening.error)) + "\"";
        std::error_code ec;
        if (opening.error == errc::fileNotFound && !fs::exists(path, ec)) c.error(name, "no such file" + missingNote);
        else c.error(name, "the program cannot open it: " + report);
        return std::nullopt;
    }
    try {
        return readFileStart(path, maxBytes);
    } catch (const ToolError& e) {
        c.error(name, e.what());
        return std::nullopt;
    }
}

// One memory image: loads as the program would, and its container is whole.
// Gives the number of data words, or nothing when the program could not use it.
std::optional<int> checkImage(Checker& c, const FileTable& files, const char* name, std::int16_t* target,
                              int capacity) {
    const std::optional<FileStart> start =
        openAsProgram(c, name, memoryImageHeaderBytes,
                      " (the program stops with \"" + std::string(errorMessage(errc::fileNotFound)) + "\")");
    if (!start) return std::nullopt;
    try {
        loadMemoryImage(files, name, target, capacity);
    } catch (const FatalError& e) {
        c.error(name, "the program cannot load it: \"" + std::string(errorMessage(e.code)) + "\"");
        return std::nullopt;
    }
    const std::string* bytes = &start->bytes;
    if (start->size < memoryImageHeaderBytes) {
        c.error(name, "the memory-image header is cut short (" + std::to_string(start->size) + " bytes)");
        return std::nullopt;
    }
    const auto* raw = reinterpret_cast<const std::uint8_t*>(bytes->data());
    const std::size_t length =
        parseMemoryImageHeader(std::span<const std::uint8_t, memoryImageHeaderBytes>(raw, memoryImageHeaderBytes))
            .length;
    const std::uint64_t present = start->size - memoryImageHeaderBytes;
    if (present < length) {
        c.error(name, "the header gives " + std::to_string(length) + " data bytes, the file holds " +
                          std::to_string(present));
        return std::nullopt;
    }
    if (length % 2 != 0)
        c.error(name, "an odd number of data bytes (" + std::to_string(length) + "); the data are 16-bit words");
    if (present > length)
        c.warning(name, std::to_string(present - length) + " bytes after the data part, which are never read");
    return static_cast<int>(length / 2);
}

// The index files and what they say of each other. Each file is loaded on
// its own, so that every one of them is judged; the finding count is set only
// when JSUM.BIN gives one the program accepts.
bool checkIndex(Checker& c, IndexFiles& db, bool& countKnown) {
    FileTable files(c.folder.string());
    const auto summary = checkImage(c, files, "JSUM.BIN", db.summary.data(), summaryWords);
    const auto index = checkImage(c, files, "JINT.BIN", db.index.words.data(), indexWords);
    const auto years = checkImage(c, files, "REFYR.BIN", db.referenceYears.years.data(), referenceYearWords);
    countKnown = false;
    if (!summary) return false;
    if (!isFindingCount(db.summary[0])) {
        c.error("JSUM.BIN", "N is " + std::to_string(db.summary[0]) + "; a database holds 0 to " +
                                std::to_string(maxFindings) + " findings");
        return false;
    }
    db.totalFindings = db.summary[0];
    countKnown = true;
    if (!index || !years) return false;

    bool sound = true;
    if (*summary < summaryWords) {
        c.error("JSUM.BIN",
                "holds " + std::to_string(*summary) + " words; the program reads 38 (N and 37 entry counts)");
        sound = false;
    } else if (*summary > summaryWords) {
        c.warning("JSUM.BIN", "holds " + std::to_string(*summary) + " words; only the first 38 are read");
    }
    if (db.totalFindings == 0) c.warning("JSUM.BIN", "N is 0: the database has no findings");

    if (*index != indexWordsPerFinding * db.totalFindings) {
        c.error("JINT.BIN", "holds " + std::to_string(*index) + " words, index rows for " +
                                std::to_string(*index / indexWordsPerFinding) +
                                " findings; JSUM.BIN gives N = " + std::to_string(db.totalFindings) + ", which needs " +
                                std::to_string(indexWordsPerFinding * db.totalFindings));
        sound = false;
    }
    if (*years > referenceYearWords)
        c.warning("REFYR.BIN", "holds " + std::to_string(*years) + " words; only the first 30 are read");

    DescriptorCatalogue catalogue;
    buildCatalogue(catalogue, maxDescriptors);
    for (int d = 1; d <= maxDescriptors; ++d) {
        int count = 0;
        for (int f = 1; f <= db.totalFindings; ++f) count += hasDescriptor(db.index, f, d) ? 1 : 0;
        if (count != db.summary[static_cast<std::size_t>(d)]) {
            c.error("JSUM.BIN", "entries of descriptor " + std::to_string(d) + " (" + catalogue[d].abbr1 + ") are " +
                                    std::to_string(db.summary[static_cast<std::size_t>(d)]) + ", the index gives " +
                                    std::to_string(count) + " findings");
            sound = false;
        }
    }
    for (int f = 1; f <= db.totalFindings; ++f) {
        const auto row = static_cast<std::size_t>(f - 1) * indexWordsPerFinding;
        const auto unused =
            (db.index.words[row] & 0xC000) | (db.index.words[row + 1] & 0xC000) | (db.index.words[row + 2] & 0xFE00);
        if (unused != 0) {
            c.warning("JINT.BIN",
                      "finding " + std::to_string(f) + ": bits that name no descriptor are set (dump drops them)");
        }
    }
    return sound;
}

// A record for every finding, each with what the listing needs.
void checkRecords(Checker& c, const IndexFiles& db) {
    // Records past N are never read, so they are only counted.
    const std::optional<FileStart> start =
        openAsProgram(c, "DBFIND.DAT", static_cast<std::size_t>(db.totalFindings) * recordBytes,
                      " (the program would make an empty one and list blank findings)");
    if (!start) return;
    const std::string* bytes = &start->bytes;
    const auto records = static_cast<int>(std::min<std::uint64_t>(start->size / recordBytes, 32767));
    if (records < db.totalFindings)
        c.error("DBFIND.DAT", "holds " + std::to_string(records) + " records; each of the " +
                                  std::to_string(db.totalFindings) + " findings needs one");
    else if (records > db.totalFindings)
        c.warning("DBFIND.DAT", "holds " + std::to_string(records) + " records; only the first " +
                                    std::to_string(db.totalFindings) + " are findings");
    if (start->size % recordBytes != 0)
        c.warning("DBFIND.DAT", "ends with a part record of " + std::to_string(start->size % recordBytes) + " bytes");

    std::map<std::string, int> firstOfId;
    for (int f = 1; f <= std::min<int>(records, db.totalFindings); ++f) {
        const std::string record = bytes->substr(static_cast<std::size_t>(f - 1) * recordBytes, recordBytes);
        const FindingFields fields = findingFields(record);
        const std::string who = "finding " + std::to_string(f) + " (id \"" + fields.id + "\")";
        bool control = false;
        for (unsigned char ch : record) control = control || ch < 32 || ch == 127;
        if (control) c.error("DBFIND.DAT", who + ": the record holds control characters or zero bytes");
        if (fields.id.empty()) c.error("DBFIND.DAT", "finding " + std::to_string(f) + ": the id is blank");
        if (!fields.id.empty()) {
            auto [it, fresh] = firstOfId.emplace(fields.id, f);
            if (!fresh) c.error("DBFIND.DAT", who + ": finding " + std::to_string(it->second) + " has the same id");
        }
        const auto year = referenceYear(db.referenceYears, static_cast<unsigned char>(fields.referenceLetter));
        if (!year)
            c.error("DBFIND.DAT", who + ": reference \"" + std::string(1, fields.referenceLetter) +
                                      "\" is not a letter A-Z or a-d, which have years");
        else if (*year == 0)
            c.error("DBFIND.DAT",
                    who + ": reference letter " + std::string(1, fields.referenceLetter) + " has no year in REFYR.BIN");
        if (fields.text.empty()) c.error("DBFIND.DAT", who + ": the text is blank");
        for (const std::string& problem : wrapProblems(record.substr(10)))
            c.warning("DBFIND.DAT", who + ": " + problem);
    }
}

// Every page file the menus name: present and holding its first line.
void checkPages(Checker& c) {
    for (const std::string& name : pageNames()) {
        const std::string file = pageFileName(name);
        const std::optional<FileStart> start = openAsProgram(c, file, maxPageFileBytes, "");
        if (!start) continue;
        if (start->size > maxPageFileBytes) {
            c.error(file, "is " + std::to_string(start->size) + " bytes; the tool reads page files of at most " +
                              std::to_string(maxPageFileBytes));
            continue;
        }
        const std::string* bytes = &start->bytes;
        PageLines lines;
        try {
            lines = pageLinesOf(c.folder, file);
        } catch (const ToolError& e) {
            c.error(file, e.what());
            continue;
        }
        // The page's lines as a page source would hold them, judged by build's rules.
        checkPageLines(splitSourceLines(bytes->substr(0, bytes->find('\x1A'))), (c.folder / file).string(), c.out);
        if (lines.empty()) {
            c.error(file,
                    "holds no line (the program stops with \"" + std::string(errorMessage(errc::inputPastEnd)) + "\")");
            continue;
        }
        if (lines.size() == 1) c.warning(file, "holds only its first line, which is never shown");
        if (bytes->find('\x1A') == std::string::npos && bytes->size() % blockSize != 0)
            c.warning(file, "has no Ctrl-Z at its end; the viewer shows an empty line after its last line");
    }
}

}  // namespace

// Index, records and pages; the records only when the index is sound enough to count them.
CheckResult checkDatabase(const fs::path& folder) {
    CheckResult result;
    Checker c{folder, result.diagnostics};
    if (!fs::is_directory(folder)) {
        result.diagnostics.push_back({folder.string(), 0, false, "no such folder"});
        return result;
    }
    IndexFiles db;
    bool countKnown = false;
    checkIndex(c, db, countKnown);
    result.totalFindings = db.totalFindings;
    if (countKnown) checkRecords(c, db);
    checkPages(c);
    return result;
}

}  // namespace quendar::db
