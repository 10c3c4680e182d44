// Reading a source folder. Every refusal names the file and the line, so
// that whoever edits the source can go straight to the place.
#include "quendar-db/source_reader.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "results/references_page.h"
#include "search/catalogue.h"
#include "search/terms.h"
#include "results/text_encoding.h"
#include "results/text_fill.h"
#include "quendar-db/tool_files.h"

namespace quendar::db {

namespace fs = std::filesystem;

namespace {

// Collects the diagnostics of one file, at most maxMessagesOfAKind of a kind.
struct Reporter {
    std::string file;
    // Held by reference: readSourceFiles gives all its reporters the same vector, so their
    // diagnostics stand in the order they were met.
    std::vector<Diagnostic>& out;
    // The place is an index, not a pointer, because push_back may move the elements. It stays
    // right only while nothing is inserted in front of it during the reporter's life.
    std::map<std::string, std::pair<int, std::size_t>> kinds = {};  // how many, and where the last kept one is
    void error(int line, std::string message) { add({file, line, false, std::move(message)}); }
    void warning(int line, std::string message) { add({file, line, true, std::move(message)}); }
    void add(Diagnostic d) {
        // A new kind starts at count 0. The added "w" or "e" keeps a warning and an error of the
        // same wording in separate counts.
        auto& [count, last] = kinds[messageKind(d.message) + (d.warning ? "w" : "e")];
        // With a limit of 100, the 101st message of a kind is not stored; it raises `more` of the
        // 100th to 1, the 102nd raises it to 2.
        if (++count > maxMessagesOfAKind) {
            ++out[last].more;
            return;
        }
        out.push_back(std::move(d));
        last = out.size() - 1;
    }
};

// The first control character of a text, as a message, or empty.
std::string controlCharacterProblem(std::string_view what, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Without the cast, a code page 437 letter from 0x80 up would be negative where char is
        // signed, and would pass for a control character.
        const auto c = static_cast<unsigned char>(text[i]);
        // Tab is refused too: "ab", a tab and "c" give control character 9 at character 3. One
        // message a text is enough, so the search stops at the first.
        if (c < 32 || c == 127)
            return std::string(what) + " holds the control character " + std::to_string(c) + " at character " +
                   std::to_string(i + 1);
    }
    return {};
}

// An empty line counts as blank, so a caller that has ruled out blank lines may read line[0].
bool isBlankLine(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

// One record of findings.txt as read: the value and line of each key.
struct RawRecord {
    int line = 0;
    // The value is stored trimmed, with the line of its key, so that makeFinding can report a
    // problem where the value stands and not where the record begins.
    std::map<std::string, std::pair<std::string, int>> values;
    // Changed only by an accepted key line; readFindings uses it to decide whether an indented
    // line may continue a text.
    std::string lastKey;
};

// Serves both as the list of known keys and as the list of required ones: a key added here must
// then stand in each finding. The key lists in the messages of readFindings are written out
// separately.
const std::vector<std::string> recordKeys = {"id", "ref", "page", "descriptors", "text"};

// The descriptor ids a finding's terms name, each term read as the program
// reads a typed term.
std::vector<int> readDescriptorTerms(const DescriptorCatalogue& catalogue, const std::string& value, int line,
                                     Reporter& report) {
    std::vector<int> ids;
    std::map<int, std::string> termOf;
    // No descriptors at all is allowed. Without this return the loop would see one empty term and
    // report it.
    if (trimBlanks(value).empty()) return ids;
    std::size_t begin = 0;
    // Runs once more after the last comma, so "MATH," yields "MATH" and then an empty term, which
    // is reported.
    for (;;) {
        const std::size_t comma = value.find(',', begin);
        const std::string term =
            trimBlanks(value.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin));
        if (term.empty()) {
            report.error(line, "empty descriptor term (two commas in a row, or a comma at an end)");
        } else {
            // Terms go to the parser one at a time, so that an unknown or excluding term can be
            // named in its own message; the first id it gives is taken.
            const std::vector<std::int16_t> parsed = parseDescriptorTerms(catalogue, maxDescriptors, term);
            if (parsed.empty()) {
                report.error(line, "unknown descriptor term " + quotedInput(term));
            } else if (parsed.front() < 0) {
                report.error(line, "descriptor term " + quotedInput(term) +
                                       " excludes a descriptor; a finding can only carry one");
            } else {
                const int id = parsed.front();
                // Compared by id and not by spelling, since two different terms can name one
                // descriptor. The first spelling is kept so that the message can show both.
                if (termOf.count(id))
                    report.error(line, "descriptor " + catalogue[id].abbr1 + " is named twice (" +
                                           quotedInput(termOf[id]) + " and " + quotedInput(term) + ")");
                else {
                    termOf[id] = term;
                    ids.push_back(id);
                }
            }
        }
        if (comma == std::string::npos) break;
        begin = comma + 1;
    }
    // The terms may come in any order, but SourceFinding promises ascending ids.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Checks one record's values and turns it into a finding.
SourceFinding makeFinding(const DescriptorCatalogue& catalogue, const RawRecord& raw, Reporter& report) {
    SourceFinding f;
    f.line = raw.line;
    // Replaces the default 'A', which the later check against references.txt would take for a
    // letter the finding really gave.
    f.referenceLetter = '\0';  // stays so when the letter is refused
    // A missing key is reported at the record's first line and the work goes on, so one run shows
    // all the problems of a record. The finding is returned even when faulty, which keeps the
    // count of findings right.
    for (const std::string& key : recordKeys)
        if (!raw.values.count(key)) report.error(raw.line, "the finding has no \"" + key + ":\" line");

    if (auto it = raw.values.find("id"); it != raw.values.end()) {
        const auto& [value, line] = it->second;
        f.id = value;
        if (value.empty()) report.error(line, "id is empty");
        else if (value.size() > idWidth)
            report.error(
                line, "id " + quotedInput(value) + " has " + std::to_string(value.size()) + " characters; at most 4");
        // Not part of the else chain above: an id that is too long can also hold a control
        // character, and both are then reported.
        if (auto p = controlCharacterProblem("id", value); !p.empty()) report.error(line, p);
    }
    if (auto it = raw.values.find("ref"); it != raw.values.end()) {
        const auto& [value, line] = it->second;
        if (value.size() != 1 || !referenceSlot(value[0]))
            report.error(line, "reference letter " + quotedInput(value) + " is not one letter A-Z or a-d");
        else f.referenceLetter = value[0];
    }
    // An empty page is accepted, so there is no test for it here; the "page:" line itself must
    // still be present.
    if (auto it = raw.values.find("page"); it != raw.values.end()) {
        const auto& [value, line] = it->second;
        f.page = value;
        if (value.size() > pageWidth)
            report.error(
                line, "page " + quotedInput(value) + " has " + std::to_string(value.size()) + " characters; at most 5");
        if (auto p = controlCharacterProblem("page", value); !p.empty()) report.error(line, p);
    }
    if (auto it = raw.values.find("descriptors"); it != raw.values.end())
        f.descriptors = readDescriptorTerms(catalogue, it->second.first, it->second.second, report);
    // The length is that of the joined text, continuation lines and joining blanks included: 200
    // characters continued by 46 make 247, one too many. The error names the "text:" line,
    // whichever line went over.
    if (auto it = raw.values.find("text"); it != raw.values.end()) {
        const auto& [value, line] = it->second;
        f.text = value;
        if (value.empty()) report.error(line, "text is empty");
        else if (value.size() > textWidth)
            report.error(line, "text has " + std::to_string(value.size()) + " characters; at most 246");
        if (auto p = controlCharacterProblem("text", value); !p.empty()) report.error(line, p);
    }
    return f;
}

// findings.txt: records of "key: value" lines between blank lines.
std::vector<SourceFinding> readFindings(const std::string& bytes, Reporter& report) {
    DescriptorCatalogue catalogue;
    buildCatalogue(catalogue, maxDescriptors);

    std::vector<SourceFinding> findings;
    std::optional<RawRecord> record;
    // Does nothing when no record is open, so leading blank lines or several in a row make no
    // empty findings.
    auto finish = [&] {
        if (record) findings.push_back(makeFinding(catalogue, *record, report));
        record.reset();
    };

    const std::vector<std::string> lines = splitSourceLines(bytes);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int lineNumber = static_cast<int>(i) + 1;
        const std::string& line = lines[i];
        // Tested before the blank line, so a comment inside a record neither ends it nor breaks a
        // continued text. The "#" must be in the first column; after blanks it is part of a text.
        if (!line.empty() && line[0] == '#') continue;
        if (isBlankLine(line)) {
            finish();
            continue;
        }
        // The line holds something other than blanks here, so line[0] exists.
        if (line[0] == ' ' || line[0] == '\t') {
            if (!record || record->lastKey != "text") {
                report.error(lineNumber,
                             "a line that begins with blanks continues a text, and no \"text:\" line is above it");
                continue;
            }
            std::string& text = record->values["text"].first;
            const std::string more = trimBlanks(line);
            // Pieces are joined by one blank, whatever the indent: "one" and "   two" become "one
            // two". After an empty "text:" line the first piece is taken without a leading blank.
            text += text.empty() ? more : " " + more;
            continue;
        }
        // Only the first colon separates, so a value may hold more of them: "text: ratio 3:1"
        // gives the key "text" and the value "ratio 3:1".
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            report.error(lineNumber, "expected \"key: value\" (keys: id, ref, page, descriptors, text)");
            continue;
        }
        const std::string key = trimBlanks(line.substr(0, colon));
        if (std::find(recordKeys.begin(), recordKeys.end(), key) == recordKeys.end()) {
            report.error(lineNumber, "unknown key " + quotedInput(key) + " (keys: id, ref, page, descriptors, text)");
            continue;
        }
        // A record opens at its first known key, so a line refused above never starts a finding of
        // its own.
        if (!record) record = RawRecord{lineNumber, {}, {}};
        // The first value is kept and the later one dropped. Without the blank line between two
        // findings, the second "id:" ends up here.
        if (auto it = record->values.find(key); it != record->values.end()) {
            report.error(lineNumber, "\"" + key + ":\" given twice in one finding (first at line " +
                                         std::to_string(it->second.second) + "); a blank line must separate findings");
            continue;
        }
        record->values[key] = {trimBlanks(line.substr(colon + 1)), lineNumber};
        record->lastKey = key;
    }
    // The last record need not be followed by a blank line, so it is closed here.
    finish();

    if (findings.empty()) report.error(0, "holds no findings");
    // Index maxFindings is the first finding past the limit, as the vector counts from 0. It is
    // reported once for the whole file, not again for each finding after it.
    if (findings.size() > static_cast<std::size_t>(maxFindings))
        report.error(findings[maxFindings].line, "finding " + std::to_string(maxFindings + 1) +
                                                     ": a database holds at most " + std::to_string(maxFindings) +
                                                     " findings (this file has " + std::to_string(findings.size()) +
                                                     ")");

    // Ids are compared byte for byte, so "A1" and "a1" are different. emplace keeps the first
    // entry, so a third use of an id also points to the line of the first.
    std::map<std::string, int> firstLineOfId;
    for (const SourceFinding& f : findings) {
        if (f.id.empty()) continue;
        auto [it, fresh] = firstLineOfId.emplace(f.id, f.line);
        if (!fresh)
            report.error(f.line, "duplicate id " + quotedInput(f.id) + " (the finding at line " +
                                     std::to_string(it->second) + " has it too)");
    }
    return findings;
}

// references.txt: "LETTER YEAR CITATION" a line.
std::vector<SourceReference> readReferences(const std::string& bytes, Reporter& report) {
    std::vector<SourceReference> references;
    std::map<char, int> firstLine;
    const std::vector<std::string> lines = splitSourceLines(bytes);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int lineNumber = static_cast<int>(i) + 1;
        const std::string& line = lines[i];
        // The blank test comes first because line[0] is only there to be compared when the line is
        // not empty.
        if (isBlankLine(line) || line[0] == '#') continue;

        const std::string trimmed = trimBlanks(line);
        // For "B 1985 Annual report" the letter ends at 1, what follows is "1985 Annual report",
        // the year ends at 4 and the rest is the citation. Where no blank is found, substr takes
        // the whole text.
        const std::size_t letterEnd = trimmed.find(' ');
        const std::string letter = trimmed.substr(0, letterEnd);
        if (letter.size() != 1 || !referenceSlot(letter[0])) {
            report.error(lineNumber,
                         "expected \"LETTER YEAR CITATION\" with a letter A-Z or a-d, found " + quotedInput(letter));
            continue;
        }
        // The test for npos is needed: substr with a start past the end throws.
        const std::string afterLetter = letterEnd == std::string::npos ? "" : trimBlanks(trimmed.substr(letterEnd));
        const std::size_t yearEnd = afterLetter.find(' ');
        const std::string yearText = afterLetter.substr(0, yearEnd);
        // Five digits at most keep std::stoi within int, and a sign is no digit, so "-5" is
        // refused here.
        const bool digits = !yearText.empty() && yearText.size() <= 5 &&
                            std::all_of(yearText.begin(), yearText.end(),
                                        [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
        // 0 stands for "not a number" and fails the range test below, so both cases share one
        // message.
        const int year = digits ? std::stoi(yearText) : 0;
        if (year < 1 || year > 32767) {
            report.error(lineNumber, "reference " + letter + ": year " + quotedInput(yearText) +
                                         " is not a number from 1 to 32767");
            continue;
        }
        // An empty citation is let through here; readSourceFiles objects to it only when the
        // references page has to be made from these lines.
        SourceReference r{letter[0], year, yearEnd == std::string::npos ? "" : trimBlanks(afterLetter.substr(yearEnd)),
                          lineNumber};
        if (auto p = controlCharacterProblem("the citation", r.citation); !p.empty()) report.error(lineNumber, p);
        // The letter is noted only after its year was accepted, so a line refused for its year
        // does not make a later correct line a duplicate. A repeated letter is dropped, which
        // leaves each letter in the result once.
        if (auto [it, fresh] = firstLine.emplace(r.letter, lineNumber); !fresh) {
            report.error(lineNumber, "reference letter " + letter + " is listed twice (first at line " +
                                         std::to_string(it->second) + ")");
            continue;
        }
        references.push_back(std::move(r));
    }
    return references;
}

// Line and column of the first CR that no LF follows, if there is one.
std::optional<std::pair<int, int>> loneCarriageReturn(std::string_view text) {
    int line = 1, column = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return std::make_pair(line, column);
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return std::nullopt;
}

// The viewer's limits on each line of a page.
void checkLines(const PageLines& lines, Reporter& report) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int lineNumber = static_cast<int>(i) + 1;
        if (auto p = controlCharacterProblem("the line", lines[i]); !p.empty()) report.error(lineNumber, p);
        // 256 characters are an error, 76 to 255 a warning, and 75 pass. The first line is spared
        // the warning, as it is a title that is never shown, but not the error.
        if (lines[i].size() > 255)
            report.error(lineNumber, "the line has " + std::to_string(lines[i].size()) + " characters; at most 255");
        else if (i > 0 && lines[i].size() > 75)
            report.warning(lineNumber, "the line has " + std::to_string(lines[i].size()) +
                                           " characters; past 75 it reaches column 80 and takes two rows of the "
                                           "screen and of the printed page");
    }
}

// One page source file: its lines exactly, checked for what the viewer can show.
PageLines readPage(const std::string& bytes, Reporter& report) {
    PageLines lines = splitSourceLines(bytes);
    // Only a file of no bytes has no lines; a single line feed makes one empty line and is
    // accepted.
    if (lines.empty()) {
        report.error(0, "is empty; a page needs at least its first line (a title the program never shows)");
        return lines;
    }
    checkLines(lines, report);
    return lines;
}

}  // namespace

void checkPageLines(const PageLines& lines, const std::string& file, std::vector<Diagnostic>& out) {
    // The reporter lives for this call only, so the limit for one kind of message starts anew with
    // each call, even when `out` already holds some.
    Reporter report{file, out};
    checkLines(lines, report);
}

// Lines split at LF, with the CR of a CR LF end removed.
std::vector<std::string> splitSourceLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    // A final line feed adds no empty line: "a\r\nb\n" gives "a" and "b", while "a\n\n" gives "a"
    // and an empty line.
    while (begin < bytes.size()) {
        std::size_t end = bytes.find('\n', begin);
        // Worked out while `end` may still be npos. Adding 1 to npos would wrap to 0 and start
        // over from the first line without end.
        const std::size_t next = end == std::string::npos ? bytes.size() : end + 1;
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        begin = next;
    }
    return lines;
}

// The source files of a folder: findings.txt, references.txt and pages/*.txt.
SourceReadResult readSourceFolder(const fs::path& folder) {
    // Stops at once, so a wrong folder gives one message instead of one for each file not found in
    // it.
    if (const std::string problem = folderProblem(folder); !problem.empty()) {
        SourceReadResult result;
        result.diagnostics.push_back({folder.string(), 0, false, problem});
        return result;
    }
    FolderFiles files;
    std::set<std::string> unreadable;
    std::vector<Diagnostic> unread;
    // A file ends up in one of three states: its bytes are in `files`; readWholeFile gave nothing
    // and the name is absent, which readSourceFiles judges; or it threw, and the name goes into
    // `unreadable` so that it is not reported as missing as well.
    const auto fetch = [&](const fs::path& path, const std::string& name) {
        try {
            if (auto bytes = readWholeFile(path, maxSourceFileBytes)) files[name] = std::move(*bytes);
        } catch (const ToolError& e) {
            std::string message = e.what();
            // The path is already the diagnostic's file, and formatDiagnostic would otherwise
            // print it twice.
            if (const std::string lead = path.string() + ": "; message.starts_with(lead)) message.erase(0, lead.size());
            unread.push_back({path.string(), 0, false, message});
            unreadable.insert(name);
        }
    };
    for (const char* name : {"findings.txt", "references.txt"}) fetch(folder / name, name);
    // Only the pages are read; any other .txt file there is named (at
    // most maxMessagesOfAKind of them, then how many more).
    const fs::path pages = folder / "pages";
    std::error_code ec;
    // symlink_status does not follow a link, so a link that leads nowhere still counts as
    // something at that place and its problem is named.
    if (fs::exists(fs::symlink_status(pages, ec)) && !folderProblem(pages).empty()) {
        unread.push_back({pages.string(), 0, false, folderProblem(pages) + "; no page can be read from it"});
    } else if (!ec && fs::exists(pages, ec)) {
        int strays = 0;
        // The index is kept because fetch also appends to `unread`, so the last entry need not be
        // a stray. The counting is done by hand here, since a Reporter is bound to one file and
        // each stray is another.
        std::size_t lastStray = 0;
        // increment(ec) stops the loop on a failure instead of throwing, and the failure is
        // reported after the loop.
        for (auto it = fs::directory_iterator(pages, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const fs::path& path = it->path();
            if (path.extension() != ".txt" || it->is_directory(ec)) continue;
            const std::string stem = path.stem().string();
            if (std::find(pageNames().begin(), pageNames().end(), stem) != pageNames().end()) {
                // The name must have this form, with a forward slash, for readSourceFiles to find
                // the page.
                fetch(path, "pages/" + path.filename().string());
            } else if (++strays <= maxMessagesOfAKind) {
                unread.push_back({path.string(), 0, false, "is no page of the database (pages: HA to HJ, SB, SD)"});
                lastStray = unread.size() - 1;
            } else {
                ++unread[lastStray].more;
            }
        }
        if (ec) unread.push_back({pages.string(), 0, false, "cannot be read: " + ec.message()});
    }
    SourceReadResult result = readSourceFiles(files, folder, unreadable);
    // Put in front only now: the reporters in readSourceFiles keep indices into this vector, and
    // they are gone by this point.
    result.diagnostics.insert(result.diagnostics.begin(), unread.begin(), unread.end());
    return result;
}

// The three parts of the source, then the checks across them.
SourceReadResult readSourceFiles(const FolderFiles& files, const fs::path& folder,
                                 const std::set<std::string>& unread) {
    SourceReadResult result;
    auto& diags = result.diagnostics;
    DatabaseSource& source = result.source;
    // Each file in code page 437; a character that cannot be converted is
    // an error at its line and column.
    std::map<std::string, std::string> converted;
    // All files are converted before any is read. One with a problem is kept and still parsed, so
    // its other errors show in the same run.
    for (const auto& [name, bytes] : files) {
        Cp437Text text = utf8ToCp437(bytes);
        if (text.problem) {
            Diagnostic d{(folder / name).string(), text.problem->line, false, text.problem->message};
            // Set by hand and pushed directly, because Reporter's own methods take no column.
            d.column = text.problem->column;
            diags.push_back(std::move(d));
        }
        // Searched after the conversion, where a character is one byte, so the column counts
        // characters and not UTF-8 bytes.
        if (const auto cr = loneCarriageReturn(text.bytes)) {
            Diagnostic d{(folder / name).string(), cr->first, false,
                         "a carriage return without a line feed; lines end with LF or CR LF"};
            d.column = cr->second;
            diags.push_back(std::move(d));
        }
        converted[name] = std::move(text.bytes);
    }
    auto fetch = [&](const std::string& name) -> const std::string* {
        auto it = converted.find(name);
        // The pointer leads into `converted`, which must not change after the loop above.
        return it == converted.end() ? nullptr : &it->second;
    };

    const auto isUnread = [&](const std::string& name) { return unread.count(name) > 0; };

    // Used again for the reference letters further down, so the limit for one kind of message
    // spans both passes over the findings.
    Reporter findingsReport{(folder / "findings.txt").string(), diags};
    if (auto bytes = fetch("findings.txt")) source.findings = readFindings(*bytes, findingsReport);
    else if (!isUnread("findings.txt")) findingsReport.error(0, "no such file");

    Reporter referencesReport{(folder / "references.txt").string(), diags};
    if (auto bytes = fetch("references.txt")) source.references = readReferences(*bytes, referencesReport);
    else if (!isUnread("references.txt")) referencesReport.error(0, "no such file");

    // The letters are checked only against a references.txt that was read.
    std::set<char> letters;
    // Duplicates and refused lines are not in source.references, so a letter whose only line had a
    // bad year counts as unlisted here.
    for (const SourceReference& r : source.references) letters.insert(r.letter);
    if (!isUnread("references.txt"))
        for (const SourceFinding& f : source.findings)
            if (!letters.count(f.referenceLetter) && referenceSlot(f.referenceLetter))
                findingsReport.error(f.line, std::string("reference letter ") + f.referenceLetter +
                                                 " has no year: references.txt does not list it");

    for (const std::string& name : pageNames()) {
        Reporter pageReport{(folder / "pages" / (name + ".txt")).string(), diags};
        if (auto bytes = fetch("pages/" + name + ".txt")) {
            source.pages[name] = readPage(*bytes, pageReport);
        } else if (isUnread("pages/" + name + ".txt")) {
            // The reason it could not be read is already among the diagnostics of
            // readSourceFolder.
            continue;
        } else if (name == "HG") {
            // HG is the one page that may be absent, because it can be made from the references;
            // they must therefore be read before this loop.
            source.referencesPageMade = true;
            for (const SourceReference& r : source.references)
                if (r.citation.empty())
                    referencesReport.error(
                        r.line, std::string("reference ") + r.letter +
                                    " has no citation, which the references page needs (or give pages/HG.txt)");
            source.pages[name] = makeReferencesPage(source.references);
        } else {
            pageReport.error(0, "no such file; every page of the database is needed");
        }
    }
    // readSourceFolder passes on no such names, so this matters for a caller that hands over its
    // own files. For "pages/HA.txt" the stem compared is "HA".
    for (const auto& [relative, bytes] : files) {
        if (!relative.starts_with("pages/")) continue;
        const fs::path p(relative);
        if (std::find(pageNames().begin(), pageNames().end(), p.stem().string()) == pageNames().end())
            diags.push_back({(folder / p).string(), 0, false, "is no page of the database (pages: HA to HJ, SB, SD)"});
    }
    // The source is returned even after errors, filled as far as it could be read, so a caller
    // must look at the diagnostics before using it.
    return result;
}

}  // namespace quendar::db
