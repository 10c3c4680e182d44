// How a session ends: the fatal error report for every error code, the
// interrupt key at an answer, and in both cases every file closed and the
// exit status the program gives back.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "io/fatal.h"
#include "io/files.h"
#include "start/run_program.h"
#include "support/error_messages.h"
#include "support/program_harness.h"

namespace quendar {
namespace {

using quendar::testing::ErrorMessageCase;
using quendar::testing::FixtureDatabase;
using quendar::testing::knownErrorMessages;
using quendar::testing::pageFile;
using quendar::testing::ProgramHarness;
using quendar::testing::sampleFixture;

// The report starts on the row after the cursor, also from the middle of a
// row, names the message and the line, and leaves an empty row under it.
TEST(FatalReport, EveryCodeAndAnUnknownOne) {
    std::vector<ErrorMessageCase> cases(std::begin(knownErrorMessages), std::end(knownErrorMessages));
    for (int code : {0, 6, 999}) cases.push_back({code, "Unprintable error"});
    for (const ErrorMessageCase& c : cases) {
        ProgramHarness h;
        Console& con = h.p().console;
        moveCursor(con, 5, 1);
        writeText(con, "half a row");
        writeFatalReport(h.p(), FatalError{c.code, 1234});
        EXPECT_EQ(h.row(5), "half a row") << c.code;
        EXPECT_EQ(h.row(6), std::string(c.message) + " in line 1234") << c.code;
        EXPECT_EQ(h.row(7), "") << c.code;
        EXPECT_EQ(con.screen.row, 8) << c.code;
        EXPECT_EQ(con.screen.column, 1) << c.code;
    }
}

// Sessions run through runSession; the script must end the program.
struct SessionTest : ::testing::Test {};

// Ctrl-C at the pause of a text page, with the page file still open: the
// "*Break*" line under the answer, the file closed, status 0.
TEST_F(SessionTest, InterruptKeyAtAnAnswerEndsWithStatusZero) {
    FixtureDatabase db = sampleFixture();
    std::vector<std::string> lines{"title"};
    for (int i = 1; i <= 30; ++i) lines.push_back("line " + std::to_string(i));
    db.pages["@HA.OVL"] = pageFile(lines);
    ProgramHarness h(db);
    h.terminal.type("x");  // ends the welcome wait
    h.terminal.typeLine("i");
    h.terminal.typeLine("a");
    h.terminal.typeLine("n");
    h.terminal.type("ab");
    h.terminal.press(charKey(3));
    EXPECT_EQ(runSession(h.p()), 0);
    EXPECT_EQ(openFileCount(h.p().files), 0);
    const int row = h.p().console.screen.row;
    EXPECT_EQ(h.row(row - 1), "*Break*");
    EXPECT_TRUE(h.row(row - 2).ends_with("ab")) << h.row(row - 2);
    EXPECT_TRUE(h.terminal.keys.empty());
}

// A missing index file: the report, every file closed, a status not 0.
TEST_F(SessionTest, FatalErrorEndsWithStatusNotZero) {
    ProgramHarness h;
    std::filesystem::remove(h.dir.path / "REFYR.BIN");
    EXPECT_NE(runSession(h.p()), 0);
    EXPECT_EQ(openFileCount(h.p().files), 0);
    EXPECT_EQ(h.row(2).rfind("File not found in line ", 0), 0u) << h.row(2);
}

}  // namespace
}  // namespace quendar
