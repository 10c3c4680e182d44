// The print-copy question and the output mode its answer gives.
#include <gtest/gtest.h>

#include "program/print_copy.h"
#include "support/program_harness.h"

namespace quendar::testing {
namespace {

// Runs askPrintCopy in a started ProgramHarness and compares what it leaves behind: the print mode
// in the program state, then the text and the cursor on the screen. The answer must be queued on
// the terminal before runOperation, because the question reads its line from that script.
TEST(AskPrintCopy, FirstCharacterOfTheAnswerGivesTheMode) {
    // No more than the first character counts, in either case: "Cancel" starts with C and so gives
    // Continuous, while " Y" starts with a blank and gives None, just as "x" does.
    const std::vector<std::pair<std::string, PrintMode>> cases = {
        {"", PrintMode::None},
        {"y", PrintMode::Copy},
        {"Y", PrintMode::Copy},
        {"yes", PrintMode::Copy},
        {"YES", PrintMode::Copy},
        {"yeah", PrintMode::Copy},
        {"c", PrintMode::Continuous},
        {"C", PrintMode::Continuous},
        {"CONTINUOUS", PrintMode::Continuous},
        {"Cancel", PrintMode::Continuous},
        {"NO", PrintMode::None},
        {"N", PrintMode::None},
        {" Y", PrintMode::None},
        {"x", PrintMode::None},
    };
    for (const auto& [answer, mode] : cases) {
        SCOPED_TRACE("answer \"" + answer + "\"");
        ProgramHarness h;
        h.startUp();
        // Start from another mode, so that the answer has to set it.
        h.p().state.printMode = mode == PrintMode::Copy ? PrintMode::None : PrintMode::Copy;
        h.terminal.typeLine(answer);
        ASSERT_EQ(h.runOperation([](Program& p) { askPrintCopy(p); }), RunEnd::Returned);
        EXPECT_EQ(h.p().state.printMode, mode);
    }
}

TEST(AskPrintCopy, QuestionAtTheCursorAndAnswerEchoedAfterIt) {
    ProgramHarness h;
    h.startUp();
    clearScreen(h.p().console);
    writeText(h.p().console, "A, B, C, S or Q? B");
    endLine(h.p().console);
    h.terminal.typeLine("yes");
    ASSERT_EQ(h.runOperation([](Program& p) { askPrintCopy(p); }), RunEnd::Returned);
    EXPECT_EQ(h.row(2), "Do you want to print a copy? (YES or [NO]) yes");
    // The echoed answer ends row 2, so the cursor must have moved to the start of the next row.
    EXPECT_EQ(h.p().console.screen.row, 3);
    EXPECT_EQ(h.p().console.screen.column, 1);
}

}  // namespace
}  // namespace quendar::testing
