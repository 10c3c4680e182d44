// Start-up's load of the index files into the program: the counts it sets
// and where it stops.
#include "program/load_index_files.h"

#include <gtest/gtest.h>

#include <vector>

#include "database/index_row.h"
#include "io/fatal.h"
#include "support/headless_terminal.h"
#include "support/memory_printer_sink.h"
#include "support/fixture_db.h"

namespace quendar {
namespace {

using testing::TempDir;
using testing::writeFile;

// The three index files of a program over a fresh folder.
struct IndexFilesTest : ::testing::Test {
    // The order of these members matters: the terminal is built on the clock, and the program on
    // the terminal, clock, sink and folder. Members are destroyed in reverse, so the program goes
    // before the things it was given.
    TempDir dir;
    FakeClock clock;
    HeadlessTerminal terminal{clock};
    MemoryPrinterSink sink;
    Program p{terminal, clock, sink, dir.path.string()};

    void writeImage(const char* name, const std::vector<std::int16_t>& words) {
        writeFile(dir.path / name, testing::memoryImage(words));
    }
    // Descriptor d gets the count 100 + d, so a count that lands at the wrong descriptor shows up
    // at once.
    std::vector<std::int16_t> summary(std::int16_t total) {
        std::vector<std::int16_t> words(summaryWords);
        words[0] = total;
        for (int d = 1; d <= maxDescriptors; ++d) words[d] = static_cast<std::int16_t>(100 + d);
        return words;
    }
    // Gives the code of the FatalError that stopped the load, or 0 when it ran to its end. The
    // program outlives the error, so a test can check what was loaded before the stop and then
    // load again.
    int loadError() {
        try {
            loadIndexFiles(p);
        } catch (const FatalError& e) {
            return e.code;
        }
        return 0;
    }
};

TEST_F(IndexFilesTest, LoadsAllThree) {
    writeImage("JSUM.BIN", summary(2));
    // Each finding has three words. The 1 is in the first word of finding 1 and marks descriptor
    // 37; the 256 is in the last word of finding 2 and marks descriptor 1.
    writeImage("JINT.BIN", {1, 0, 0, 0, 0, 256});
    std::vector<std::int16_t> years(referenceYearWords);
    for (int k = 0; k < referenceYearWords; ++k) years[k] = static_cast<std::int16_t>(1970 + k);
    writeImage("REFYR.BIN", years);

    EXPECT_EQ(loadError(), 0);
    EXPECT_EQ(p.state.totalFindings, 2);
    EXPECT_EQ(p.database.summary[0], 2);
    EXPECT_EQ(p.catalogue[1].entries, 101);
    EXPECT_EQ(p.catalogue[37].entries, 137);
    EXPECT_TRUE(hasDescriptor(p.database.index, 1, 37));
    EXPECT_TRUE(hasDescriptor(p.database.index, 2, 1));
    EXPECT_EQ(p.database.index.words[6], 0);
    EXPECT_EQ(referenceYear(p.database.referenceYears, 'A'), 1970);
    // The capitals take words 0 to 25 and the small letters follow, so d reads word 29: 1970 + 29
    // = 1999.
    EXPECT_EQ(referenceYear(p.database.referenceYears, 'd'), 1999);
}

TEST_F(IndexFilesTest, FewerWordsThanTheTargetLeaveZeros) {
    writeImage("JSUM.BIN", {0});
    writeImage("JINT.BIN", {});
    writeImage("REFYR.BIN", {1980});
    EXPECT_EQ(loadError(), 0);
    EXPECT_EQ(p.state.totalFindings, 0);
    EXPECT_EQ(p.catalogue[5].entries, 0);
    EXPECT_EQ(referenceYear(p.database.referenceYears, 'A'), 1980);
    EXPECT_EQ(referenceYear(p.database.referenceYears, 'B'), 0);
}

TEST_F(IndexFilesTest, StopsAtTheFirstFileThatFails) {
    // REFYR.BIN would fail with "Bad file mode" if it were opened.
    writeImage("JSUM.BIN", summary(12));
    writeFile(dir.path / "REFYR.BIN", "not an image");
    EXPECT_EQ(loadError(), errc::fileNotFound);
    EXPECT_EQ(p.state.totalFindings, 12);  // JSUM.BIN was loaded first
    EXPECT_EQ(p.catalogue[2].entries, 102);

    // With JINT.BIN in place the same load gets one file further and now stops at REFYR.BIN.
    writeImage("JINT.BIN", {});
    EXPECT_EQ(loadError(), errc::badFileMode);
}

TEST_F(IndexFilesTest, MissingSummaryLoadsNothing) {
    // JINT.BIN is present and holds a 5, so the zero found below shows that it was not read once
    // JSUM.BIN had failed.
    writeImage("JINT.BIN", {5});
    EXPECT_EQ(loadError(), errc::fileNotFound);
    EXPECT_EQ(p.database.index.words[0], 0);
}

TEST_F(IndexFilesTest, RefusesMoreFindingsThanTheIndexHolds) {
    // JINT.BIN is missing: a refusal at JSUM.BIN comes before it is looked for.
    for (std::int16_t total : {std::int16_t{821}, std::int16_t{32767}, std::int16_t{-1}, std::int16_t{-32768}}) {
        SCOPED_TRACE(total);
        writeImage("JSUM.BIN", summary(total));
        EXPECT_EQ(loadError(), errc::badFileMode);
        // The total is checked before it is stored: a refused one leaves the program's count at 0.
        EXPECT_EQ(p.state.totalFindings, 0);
    }
    // 820 is the largest total accepted, one below the first refused value.
    writeImage("JSUM.BIN", summary(820));
    EXPECT_EQ(loadError(), errc::fileNotFound);  // now JINT.BIN is looked for
    EXPECT_EQ(p.state.totalFindings, 820);
}

TEST_F(IndexFilesTest, AFullIndexLoads) {
    writeImage("JSUM.BIN", summary(820));
    std::vector<std::int16_t> rows(indexWords + 30, 0);
    rows[indexWords - 1] = 511;  // finding 820, word 2
    rows[indexWords] = 16383;    // one word too many: never stored
    writeImage("JINT.BIN", rows);
    writeImage("REFYR.BIN", std::vector<std::int16_t>(40, 1990));
    EXPECT_EQ(loadError(), 0);
    EXPECT_TRUE(hasDescriptor(p.database.index, 820, 1));
    // 511 fills the last word of finding 820, but the mark for descriptor 37 is in the finding's
    // first word, which is 0.
    EXPECT_FALSE(hasDescriptor(p.database.index, 820, 37));
    EXPECT_EQ(referenceYear(p.database.referenceYears, 'd'), 1990);
}

}  // namespace
}  // namespace quendar
