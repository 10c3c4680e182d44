// Broken index files at start-up: each of JSUM.BIN, JINT.BIN and REFYR.BIN
// missing, empty, without its marker, cut short, with odd length words, and
// a finding count the index cannot hold. Each case shows the program's
// answer (the report, or what was loaded) and that nothing in the folder
// changed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fault_helpers.h"
#include "database/database.h"

namespace quendar::testing {
namespace {

const std::vector<std::string> loadOrder = {"JSUM.BIN", "JINT.BIN", "REFYR.BIN"};

// A memory image with the given length word over the given data bytes.
std::string imageWithLength(std::size_t lengthWord, const std::string& data) {
    std::string bytes = "\xFD";
    bytes += std::string("\x12\x34\x56\x78", 4);  // segment and offset are never used
    bytes.push_back(static_cast<char>(lengthWord & 0xFF));
    bytes.push_back(static_cast<char>((lengthWord >> 8) & 0xFF));
    return bytes + data;
}

// The data part of a memory image of these words.
std::string dataOf(const std::vector<std::int16_t>& words) { return memoryImage(words).substr(7); }

// `count` words counting up from `first`, so that every loaded word can be told apart.
std::vector<std::int16_t> countingWords(int count, int first) {
    std::vector<std::int16_t> words;
    for (int k = 0; k < count; ++k) words.push_back(static_cast<std::int16_t>(first + k));
    return words;
}

struct IndexCase {
    std::string name;
    std::string file;
    // The file's bytes; nothing for a missing file.
    std::function<std::optional<std::string>()> bytes;
    int expectedCode;  // 0: the program starts
};

// The fixture's files as the sample writes them, with one of them replaced.
struct BrokenStart {
    explicit BrokenStart(const IndexCase& c) {
        const auto path = h.dir.path / c.file;
        std::filesystem::remove(path);
        if (auto bytes = c.bytes()) writeFile(path, *bytes);
        if (c.expectedCode != 0) {
            // The files after the failing one are removed: a start-up that went
            // on past the failure would end with "File not found" instead.
            bool after = false;
            for (const std::string& name : loadOrder) {
                if (after) std::filesystem::remove(h.dir.path / name);
                if (name == c.file) after = true;
            }
        }
        before = folderSnapshot(h.dir.path);
    }
    ProgramHarness h;
    std::map<std::string, std::string> before;
};

// The broken files that end start-up, with the code each must be reported with.
std::vector<IndexCase> failingCases() {
    std::vector<IndexCase> cases;
    for (const std::string& file : loadOrder) {
        cases.push_back({file + " missing", file, [] { return std::nullopt; }, errc::fileNotFound});
        cases.push_back({file + " empty", file, [] { return std::string(); }, errc::badFileMode});
        cases.push_back({file + " without the marker", file,
                         [] { return "\xFE" + memoryImage(countingWords(30, 1)).substr(1); }, errc::badFileMode});
    }
    // Only JINT.BIN's data can reach past the first 128-byte block: the data
    // parts of JSUM.BIN (76 bytes) and REFYR.BIN (60 bytes) always lie inside
    // it, so that a file of theirs cut short reads the rest as zeros.
    cases.push_back({"JINT.BIN short by more than its last block holds", "JINT.BIN",
                     [] { return imageWithLength(36 * 2 + 200, dataOf(countingWords(36, 1))); }, errc::inputPastEnd});
    // A file of 129 bytes reads as 256: its data part may be short by up to
    // the 127 bytes of zero fill (see the loading cases), not by one more.
    cases.push_back({"JINT.BIN short by one byte more than its last block holds", "JINT.BIN",
                     [] { return imageWithLength(250, dataOf(countingWords(61, 1))); }, errc::inputPastEnd});
    cases.push_back({"JINT.BIN length above the capacity, file too short", "JINT.BIN",
                     [] { return imageWithLength(65535, dataOf(countingWords(200, 1))); }, errc::inputPastEnd});
    // More findings than the index has rows for: refused rather than searched past its end.
    auto summaryWith = [](int total) {
        return [total] {
            std::vector<std::int16_t> words(summaryWords, 1);
            words[0] = static_cast<std::int16_t>(total);
            return memoryImage(words);
        };
    };
    cases.push_back({"totalFindings 821", "JSUM.BIN", summaryWith(821), errc::badFileMode});
    cases.push_back({"totalFindings 32767", "JSUM.BIN", summaryWith(32767), errc::badFileMode});
    cases.push_back({"totalFindings negative", "JSUM.BIN", summaryWith(-1), errc::badFileMode});
    return cases;
}

TEST(IndexFileFaults, EachEndsStartUpWithItsReportBeforeTheWelcomeScreen) {
    for (const IndexCase& c : failingCases()) {
        SCOPED_TRACE(c.name);
        BrokenStart start(c);
        const SessionEnd end = runWholeSession(start.h);
        ASSERT_FALSE(end.scriptExhausted) << start.h.screenText();
        EXPECT_EQ(end.status, 1);
        // A cleared screen, then the line end of the report: it stands on row 2.
        const std::optional<int> row = reportRow(start.h, std::string(errorMessage(c.expectedCode)));
        EXPECT_EQ(row, 2) << start.h.screenText();
        EXPECT_EQ(start.h.row(1), "");
        EXPECT_EQ(start.h.screenText().find("WELCOME"), std::string::npos) << "the welcome screen was drawn";
        EXPECT_EQ(start.h.terminal.keysTaken, 0u);
        EXPECT_EQ(openFileCount(start.h.p().files), 0);
        // The program writes no file: not even an empty DBFIND.DAT at start-up.
        EXPECT_EQ(folderSnapshot(start.h.dir.path), start.before);
    }
}

TEST(IndexFileFaults, FilesThatLoadGiveTheWordsTheyHoldAndZerosElsewhere) {
    struct LoadCase {
        IndexCase file;
        std::function<void(const Program&)> check;
    };
    const std::vector<LoadCase> cases = {
        {{"JSUM.BIN length word 0", "JSUM.BIN", [] { return imageWithLength(0, dataOf(countingWords(38, 5))); }, 0},
         [](const Program& p) {
             EXPECT_EQ(p.state.totalFindings, 0);
             for (int d = 1; d <= maxDescriptors; ++d) EXPECT_EQ(p.catalogue[d].entries, 0);
         }},
        {{"JSUM.BIN short by less than its block holds", "JSUM.BIN",
          [] { return imageWithLength(76, dataOf(countingWords(20, 3))); }, 0},
         [](const Program& p) {
             EXPECT_EQ(p.state.totalFindings, 3);
             EXPECT_EQ(p.catalogue[19].entries, 22);
             EXPECT_EQ(p.catalogue[20].entries, 0);
             EXPECT_EQ(p.catalogue[37].entries, 0);
         }},
        {{"JSUM.BIN only its marker", "JSUM.BIN", [] { return std::string("\xFD"); }, 0},
         [](const Program& p) { EXPECT_EQ(p.state.totalFindings, 0); }},
        {{"JSUM.BIN length above the capacity", "JSUM.BIN",
          [] { return imageWithLength(65535, dataOf(countingWords(500, 12))); }, 0},
         [](const Program& p) {
             EXPECT_EQ(p.state.totalFindings, 12);
             EXPECT_EQ(p.catalogue[37].entries, 49);
         }},
        {{"JINT.BIN length word 0", "JINT.BIN", [] { return imageWithLength(0, dataOf(countingWords(36, 1))); }, 0},
         [](const Program& p) {
             for (std::int16_t w : p.database.index.words) EXPECT_EQ(w, 0);
         }},
        {{"JINT.BIN short by less than its block holds", "JINT.BIN",
          [] { return imageWithLength(36 * 2 + 40, dataOf(countingWords(36, 1))); }, 0},
         [](const Program& p) {
             EXPECT_EQ(p.database.index.words[35], 36);
             EXPECT_EQ(p.database.index.words[36], 0);
         }},
        {{"JINT.BIN short by exactly what its last block holds", "JINT.BIN",
          [] { return imageWithLength(249, dataOf(countingWords(61, 1))); }, 0},
         [](const Program& p) {
             EXPECT_EQ(p.database.index.words[60], 61);
             EXPECT_EQ(p.database.index.words[61], 0);
         }},
        {{"JINT.BIN length above the capacity", "JINT.BIN",
          [] { return imageWithLength(65535, dataOf(countingWords(indexWords + 100, 1))); }, 0},
         [](const Program& p) { EXPECT_EQ(p.database.index.words[indexWords - 1], indexWords); }},
        {{"JSUM.BIN with 820 findings", "JSUM.BIN",
          [] {
              std::vector<std::int16_t> words(summaryWords, 0);
              words[0] = maxFindings;
              return memoryImage(words);
          },
          0},
         [](const Program& p) { EXPECT_EQ(p.state.totalFindings, maxFindings); }},
        {{"REFYR.BIN length word 0", "REFYR.BIN", [] { return imageWithLength(0, dataOf(countingWords(30, 1979))); },
          0},
         [](const Program& p) {
             for (std::int16_t y : p.database.referenceYears.years) EXPECT_EQ(y, 0);
         }},
        {{"REFYR.BIN short by less than its block holds", "REFYR.BIN",
          [] { return imageWithLength(60, dataOf(countingWords(4, 1979))); }, 0},
         [](const Program& p) {
             EXPECT_EQ(p.database.referenceYears.years[3], 1982);
             EXPECT_EQ(p.database.referenceYears.years[4], 0);
         }},
        {{"REFYR.BIN odd length", "REFYR.BIN",
          [] {
              return imageWithLength(3, dataOf({1979, 0x0707}));
          },
          0},
         [](const Program& p) {
             EXPECT_EQ(p.database.referenceYears.years[0], 1979);
             EXPECT_EQ(p.database.referenceYears.years[1], 7);  // only its low byte was loaded
         }},
        {{"REFYR.BIN length above the capacity", "REFYR.BIN",
          [] { return imageWithLength(65535, dataOf(countingWords(100, 1900))); }, 0},
         [](const Program& p) { EXPECT_EQ(p.database.referenceYears.years[29], 1929); }},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.file.name);
        BrokenStart start(c.file);
        // No key: the welcome wait runs out and the Main Menu waits for an answer.
        const SessionEnd end = runWholeSession(start.h);
        EXPECT_TRUE(end.scriptExhausted);
        EXPECT_EQ(start.h.row(1).substr(0, 18), "QUENDAR -- Version") << start.h.screenText();
        c.check(start.h.p());
        EXPECT_EQ(openFileCount(start.h.p().files), 0);
        EXPECT_EQ(folderSnapshot(start.h.dir.path), start.before);
    }
}

// A data part that ends early keeps the words loaded before the end.
TEST(IndexFileFaults, InputPastEndKeepsWhatWasLoaded) {
    BrokenStart start({"JINT.BIN short", "JINT.BIN", [] { return imageWithLength(250, dataOf(countingWords(61, 1))); },
                       errc::inputPastEnd});
    EXPECT_EQ(runWholeSession(start.h).status, 1);
    EXPECT_EQ(start.h.p().database.index.words[0], 1);
    EXPECT_EQ(start.h.p().database.index.words[60], 61);
    EXPECT_EQ(start.h.p().database.index.words[124], 0);
    EXPECT_EQ(start.h.p().state.totalFindings, 12);  // JSUM.BIN was loaded first
}

// An empty database is no error: the Search Menu tells of 0 findings and a
// search finds nothing.
TEST(IndexFileFaults, ZeroFindingsIsAnEmptyDatabase) {
    BrokenStart start({"JSUM.BIN length word 0", "JSUM.BIN", [] { return imageWithLength(0, ""); }, 0});
    start.h.terminal.type("x");
    start.h.terminal.typeLine("S");
    start.h.terminal.typeLine("S");
    start.h.terminal.typeLine("S");
    start.h.terminal.typeLine("math");
    EXPECT_TRUE(runWholeSession(start.h).scriptExhausted);
    EXPECT_EQ(start.h.p().state.resultCount, 0);
    EXPECT_EQ(start.h.p().state.selectionCount, 1);
    EXPECT_NE(start.h.screenText().find("The following search has resulted in 0 findings:"), std::string::npos)
        << start.h.screenText();
}

}  // namespace
}  // namespace quendar::testing
