// The installed form of a database, byte for byte. The memory images come
// from the container code, segment and offset words 0.
#include "database/database_writer.h"

#include "database/index_row.h"
#include "database/memory_image.h"

namespace quendar {

// N and the entries, counted from the findings.
std::vector<std::int16_t> summaryWordsOf(const std::vector<InstalledFinding>& findings) {
    std::vector<std::int16_t> words(summaryWords, 0);
    words[0] = static_cast<std::int16_t>(findings.size());
    for (const InstalledFinding& f : findings)
        for (int d : f.descriptors)
            if (d >= 1 && d <= maxDescriptors) ++words[static_cast<std::size_t>(d)];
    return words;
}

// Descriptor d at position 37 - d: word p / 14, bit p % 14.
std::vector<std::int16_t> indexWordsOf(const std::vector<InstalledFinding>& findings) {
    std::vector<std::int16_t> words(findings.size() * indexWordsPerFinding, 0);
    for (std::size_t f = 0; f < findings.size(); ++f) {
        for (int d : findings[f].descriptors) {
            const std::optional<DescriptorBit> bit = descriptorBit(d);
            if (!bit) continue;
            auto& word = words[f * indexWordsPerFinding + static_cast<std::size_t>(bit->word)];
            word = static_cast<std::int16_t>(word | bit->mask);
        }
    }
    return words;
}

// The year of each letter; 0 for letters without a reference.
std::vector<std::int16_t> referenceWordsOf(const ReferenceYears& years) {
    return {years.years.begin(), years.years.end()};
}

// CR LF after every line and a Ctrl-Z at the end.
std::string pageFileBytes(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += line;
        out += "\r\n";
    }
    out.push_back('\x1A');
    return out;
}

// The whole installed folder.
DatabaseFiles installedFiles(const DatabaseContents& contents) {
    DatabaseFiles files;
    files["JSUM.BIN"] = memoryImage(summaryWordsOf(contents.findings));
    files["JINT.BIN"] = memoryImage(indexWordsOf(contents.findings));
    files["REFYR.BIN"] = memoryImage(referenceWordsOf(contents.referenceYears));
    std::string records;
    for (const InstalledFinding& f : contents.findings) records += findingRecordBytes(f.record);
    files["DBFIND.DAT"] = std::move(records);
    for (const auto& [name, lines] : contents.pages) files[name] = pageFileBytes(lines);
    return files;
}

// The index files, the records and any "@....OVL" page.
bool isInstalledFileName(const std::string& name) {
    if (name == "JSUM.BIN" || name == "JINT.BIN" || name == "REFYR.BIN" || name == "DBFIND.DAT") return true;
    return name.size() > 5 && name.front() == '@' && name.ends_with(".OVL") && name.find('/') == std::string::npos;
}

}  // namespace quendar
