/*
 * Turns the source model into the contents the database writer takes, and has the writer make the
 * files from them.
 */
#include "quendar-db/installed_files.h"

namespace quendar::db {

// Id, letter, page and text, each blank-filled when the record is made.
InstalledFinding installedFinding(const SourceFinding& finding) {
    return {{finding.id, static_cast<unsigned char>(finding.referenceLetter), finding.page, finding.text},
            finding.descriptors};
}

DatabaseContents installedContents(const DatabaseSource& source) {
    DatabaseContents contents;
    for (const SourceFinding& f : source.findings) contents.findings.push_back(installedFinding(f));
    // A year is stored by its letter's slot, not by its place in the list. A letter without a slot
    // is passed over, and of two references with one letter the later year stays.
    for (const SourceReference& r : source.references)
        if (auto slot = referenceSlot(r.letter))
            contents.referenceYears.years[static_cast<std::size_t>(*slot)] = static_cast<std::int16_t>(r.year);
    for (const auto& [name, lines] : source.pages) contents.pages[pageFileName(name)] = lines;
    return contents;
}

FolderFiles installedFiles(const DatabaseSource& source) { return quendar::installedFiles(installedContents(source)); }

}  // namespace quendar::db
