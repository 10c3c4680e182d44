// The installed form of a database, byte for byte. The memory images come
// from the program's own container code, segment and offset words 0.
#include "database_writer.h"

#include "database/finding_record.h"
#include "search/catalogue.h"
#include "database/memory_image.h"

namespace quendar::db {

// N and the entries, counted from the findings.
std::vector<std::int16_t> summaryWordsOf(const DatabaseSource& source) {
    std::vector<std::int16_t> words(summaryWords, 0);
    words[0] = static_cast<std::int16_t>(source.findings.size());
    for (const SourceFinding& f : source.findings)
        for (int d : f.descriptors) ++words[static_cast<std::size_t>(d)];
    return words;
}

// Descriptor d at position 37 - d: word p / 14, bit p % 14.
std::vector<std::int16_t> indexWordsOf(const DatabaseSource& source) {
    std::vector<std::int16_t> words(source.findings.size() * indexWordsPerFinding, 0);
    for (std::size_t f = 0; f < source.findings.size(); ++f) {
        for (int d : source.findings[f].descriptors) {
            const std::optional<DescriptorBit> bit = descriptorBit(d);
            if (!bit) continue;  // the reader admits only ids 1-37
            auto& word = words[f * indexWordsPerFinding + static_cast<std::size_t>(bit->word)];
            word = static_cast<std::int16_t>(word | bit->mask);
        }
    }
    return words;
}

// The year of each letter; 0 for letters without a reference.
std::vector<std::int16_t> referenceWordsOf(const DatabaseSource& source) {
    std::vector<std::int16_t> words(referenceYearWords, 0);
    for (const SourceReference& r : source.references)
        if (auto slot = referenceSlot(r.letter)) words[static_cast<std::size_t>(*slot)] = static_cast<std::int16_t>(r.year);
    return words;
}

// Id, letter, page and text, each blank-filled.
std::string findingRecord(const SourceFinding& finding) {
    return findingRecordBytes({finding.id, static_cast<unsigned char>(finding.referenceLetter), finding.page, finding.text});
}

// CR LF after every line and a Ctrl-Z at the end.
std::string pageFileBytes(const PageLines& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += line;
        out += "\r\n";
    }
    out.push_back('\x1A');
    return out;
}

// The whole installed folder.
FolderFiles installedFiles(const DatabaseSource& source) {
    FolderFiles files;
    files["JSUM.BIN"] = memoryImage(summaryWordsOf(source));
    files["JINT.BIN"] = memoryImage(indexWordsOf(source));
    files["REFYR.BIN"] = memoryImage(referenceWordsOf(source));
    std::string records;
    for (const SourceFinding& f : source.findings) records += findingRecord(f);
    files["DBFIND.DAT"] = std::move(records);
    for (const auto& [name, lines] : source.pages) files[pageFileName(name)] = pageFileBytes(lines);
    return files;
}

// The index files, the records and any "@....OVL" page.
bool isInstalledFileName(const std::string& name) {
    if (name == "JSUM.BIN" || name == "JINT.BIN" || name == "REFYR.BIN" || name == "DBFIND.DAT") return true;
    return name.size() > 5 && name.front() == '@' && name.ends_with(".OVL") && name.find('/') == std::string::npos;
}

}  // namespace quendar::db
