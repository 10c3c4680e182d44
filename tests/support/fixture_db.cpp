// Writing fixture databases for the tests.
#include "support/fixture_db.h"

#include <algorithm>
#include <cstdio>

#include "database/database_writer.h"
#include "database/memory_image.h"

namespace quendar::testing {

namespace {

// The finding as the database writer takes it.
InstalledFinding installed(const FixtureFinding& f) {
    // The cast through unsigned char keeps a ref byte above 127 from turning into a negative
    // number on its way into the record.
    return {{f.id, static_cast<unsigned char>(f.ref), f.page, f.text}, f.descriptors};
}

}  // namespace

// Indexes the descriptors as the only finding, with an empty record, so that the row comes from
// the same packing the database writer uses. With a single finding, words 0 to 2 of the result are
// its row.
std::array<std::int16_t, 3> indexRow(const std::vector<int>& descriptors) {
    const std::vector<std::int16_t> words = indexWordsOf({InstalledFinding{{}, descriptors}});
    return {words[0], words[1], words[2]};
}

std::string findingRecord(const FixtureFinding& f) { return findingRecordBytes(installed(f).record); }

std::string pageFile(const std::vector<std::string>& lines) { return pageFileBytes(lines); }

// The files as the database tool installs them; the pages are written as
// they are given, and JSUM.BIN's count may be made to say something else.
void FixtureDatabase::writeTo(const std::filesystem::path& dir) const {
    // Findings keep the order they were given in.
    DatabaseContents contents;
    for (const FixtureFinding& f : findings) contents.findings.push_back(installed(f));
    std::copy(years.begin(), years.end(), contents.referenceYears.years.begin());
    DatabaseFiles files = installedFiles(contents);
    // Zero is an override too; only a negative value keeps the true count. The summary is computed
    // again from the findings and word 0 alone is replaced, so the file's other words still agree
    // with the findings. This has to follow installedFiles, whose JSUM.BIN it replaces.
    if (totalOverride >= 0) {
        std::vector<std::int16_t> summary = summaryWordsOf(contents.findings);
        summary[0] = static_cast<std::int16_t>(totalOverride);
        files["JSUM.BIN"] = memoryImage(summary);
    }
    // The folder must exist already, since writeFile creates files only and throws when it cannot
    // open one. Pages go last, so a page named like an index file replaces it.
    for (const auto& [name, bytes] : files) writeFile(dir / name, bytes);
    for (const auto& [name, bytes] : pages) writeFile(dir / name, bytes);
}

FixtureDatabase sampleFixture() {
    FixtureDatabase db;
    // Descriptor ids: 1 READING, 2 MATHEMATICS, 3 SCIENCE, 13 TREND DATA,
    // 14 AGE 9, 15 AGE 13, 16 AGE 17, 35 MALES, 36 FEMALES.
    const std::vector<std::vector<int>> carries = {{2, 14, 35}, {2, 14, 36}, {2, 15, 35}, {2, 15, 36},
                                                   {2, 16, 13}, {1, 14},     {1, 15, 36}, {1, 16, 35},
                                                   {3, 14},     {3, 15, 13}, {3, 16, 36}, {2, 3, 14}};
    // Each field follows from the position, so a test can work out what to expect: i = 0 gives
    // F001, ref A, page 10 and descriptors 2, 14, 35; i = 11 gives F012, ref L, page 21.
    for (std::size_t i = 0; i < carries.size(); ++i) {
        FixtureFinding f;
        char id[24];
        std::snprintf(id, sizeof id, "F%03zu", i + 1);
        f.id = id;
        f.ref = static_cast<char>('A' + i);
        f.page = std::to_string(10 + i);
        f.descriptors = carries[i];
        f.text = "Finding number " + std::to_string(i + 1) + " of the fixture database says something short.";
        db.findings.push_back(f);
    }
    // The thirty years run from 1970 to 1999 without a repeat, so reading a wrong slot shows up as
    // a wrong year.
    for (int k = 0; k < 30; ++k) db.years[k] = static_cast<std::int16_t>(1970 + k);
    const char* names[] = {"@HA.OVL", "@HB.OVL", "@HC.OVL", "@HD.OVL", "@HE.OVL", "@HF.OVL",
                           "@HG.OVL", "@HH.OVL", "@HI.OVL", "@HJ.OVL", "@SB.OVL", "@SD.OVL"};
    for (const char* name : names) {
        db.pages[name] = pageFile(
            {std::string("title of ") + name, std::string("Page ") + name + " line one.", "Second line of the page."});
    }
    return db;
}

}  // namespace quendar::testing
