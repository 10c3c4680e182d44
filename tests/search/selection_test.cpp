// Tests of selection editing: the questions of "S", "A" and "D", replacing,
// appending with its 20-slot limit, and dropping by signed id.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "build_settings.h"
#include "search/selection.h"
#include "support/program_harness.h"

namespace quendar::testing {
namespace {

const std::string includeQuestion = "What variables do you want to include? (Commas between variables.)";
const std::string addQuestion = "What variables do you want to add? (Commas between variables.)";
const std::string dropQuestion = "What variables do you wish to drop? (Commas between variables.)";

std::vector<int> selectionOf(const ProgramState& s) {
    return std::vector<int>(s.selection.begin() + 1, s.selection.begin() + 1 + s.selectionCount);
}

void setSelection(ProgramState& s, const std::vector<int>& ids) {
    s.selection.fill(0);
    for (std::size_t i = 0; i < ids.size(); ++i) s.selection[i + 1] = static_cast<std::int16_t>(ids[i]);
    s.selectionCount = static_cast<std::int16_t>(ids.size());
}

// Runs one editing answer on a cleared screen: the question lands on row 1
// and the typed line on row 2.
RunEnd runStep(ProgramHarness& h, char answer, const std::string& typed) {
    clearScreen(h.p().console);
    h.terminal.typeLine(typed);
    return h.runOperation([answer](Program& p) {
        if (answer == 'S') {
            p.state.selectionCount = 0;
            p.state.resultCount = 0;
        }
        if (answer == 'D') dropDescriptors(p);
        else includeDescriptors(p);
    });
}

struct Step {
    char answer;
    std::string typed;
    std::string question;
    std::vector<int> expected;
};

TEST(SelectionEditing, OneSearchEditedStepByStep) {
    const std::vector<Step> steps = {
        {'S', "reading, math", includeQuestion, {1, 2}},
        {'A', "math, age 9", addQuestion, {1, 2, 14}},          // math is already there
        {'A', "-math", addQuestion, {1, 2, 14, -2}},            // the negative is a different id
        {'A', "read, , nothing", addQuestion, {1, 2, 14, -2}},  // no term names a descriptor
        {'D', "math", dropQuestion, {1, 14, -2}},               // drops the required one only
        {'D', "7, -14", dropQuestion, {1, 14, -2}},             // not selected: nothing happens
        {'D', "-2", dropQuestion, {1, 14}},
        {'A', "a9, 1, 3, -3", addQuestion, {1, 14, 3, -3}},
    };
    ProgramHarness h;
    h.startUp();
    h.p().state.resultCount = 42;  // editing leaves the last result alone while the selection is not emptied
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(1, step.answer) + " " + step.typed);
        EXPECT_EQ(runStep(h, step.answer, step.typed), RunEnd::Returned);
        EXPECT_EQ(h.row(1), step.question);
        EXPECT_EQ(h.row(2), step.typed);
        EXPECT_EQ(h.p().console.screen.row, 3);  // the cursor is on the line below the typing
        EXPECT_EQ(selectionOf(h.p().state), step.expected);
        EXPECT_EQ(h.p().state.resultCount, step.answer == 'S' ? 0 : 42);
        if (step.answer == 'S') h.p().state.resultCount = 42;
    }
}

TEST(SelectionEditing, NewSearchWithNothingUsableStaysEmpty) {
    for (const std::string typed : {"", "   ", "read, 0, 38"}) {
        SCOPED_TRACE(typed);
        ProgramHarness h;
        h.startUp();
        EXPECT_EQ(runStep(h, 'S', typed), RunEnd::Returned);
        EXPECT_EQ(h.row(1), includeQuestion);
        EXPECT_EQ(h.p().state.selectionCount, 0);
    }
}

TEST(SelectionEditing, AddingStopsAtTwentySlots) {
    ProgramHarness h;
    h.startUp();
    setSelection(h.p().state, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});

    // 15 new ids (and one already held, which takes no slot): the first 10 new fill slots 11-20.
    EXPECT_EQ(runStep(h, 'A', "5, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25"), RunEnd::Returned);
    std::vector<int> full;
    for (int id = 1; id <= 20; ++id) full.push_back(id);
    EXPECT_EQ(selectionOf(h.p().state), full);

    // A full selection takes nothing more, whatever is typed.
    EXPECT_EQ(runStep(h, 'A', "30, -31, math"), RunEnd::Returned);
    EXPECT_EQ(h.row(1), addQuestion);
    EXPECT_EQ(selectionOf(h.p().state), full);
}

TEST(SelectionEditing, DroppingFromAnEmptySelectionIsRefusedWithAPause) {
    ProgramHarness h;
    h.startUp();
    clearScreen(h.p().console);
    h.terminal.typeLine("math");  // must stay unread: no question is asked
    const auto before = h.clock.now();
    const unsigned bellsBefore = h.p().console.screen.bellCount;

    EXPECT_EQ(h.runOperation([](Program& p) { dropDescriptors(p); }), RunEnd::Returned);
    EXPECT_EQ(h.row(1), "You can't drop variables yet");
    EXPECT_EQ(h.row(2), "");  // the bell's own line
    EXPECT_EQ(h.p().console.screen.row, 3);
    EXPECT_EQ(h.p().console.screen.bellCount, bellsBefore + 1);
    EXPECT_EQ(h.clock.now() - before, std::chrono::milliseconds(5 * QUENDAR_DELAY_UNIT_MS));
    EXPECT_EQ(h.terminal.keys.size(), 5u);  // "math" and Enter are still waiting
    EXPECT_EQ(h.p().state.selectionCount, 0);
}

TEST(SelectionEditing, DroppingEveryIdClearsTheResult) {
    ProgramHarness h;
    h.startUp();
    setSelection(h.p().state, {2, -35});
    h.p().state.resultCount = 12;
    EXPECT_EQ(runStep(h, 'D', "-male, math"), RunEnd::Returned);
    EXPECT_EQ(h.p().state.selectionCount, 0);
    EXPECT_EQ(h.p().state.resultCount, 0);
    EXPECT_EQ(h.p().state.selection[1], 0);
    EXPECT_EQ(h.p().state.selection[2], 0);
}

TEST(SelectionEditing, DroppingARepeatedTermRemovesOneSlotAndClosesTheGap) {
    ProgramHarness h;
    h.startUp();
    setSelection(h.p().state, {5, -5, 6});
    EXPECT_EQ(runStep(h, 'D', "5, 5"), RunEnd::Returned);
    EXPECT_EQ(selectionOf(h.p().state), (std::vector<int>{-5, 6}));
    EXPECT_EQ(h.p().state.selection[3], 0);  // the slot last in use is cleared
}

}  // namespace
}  // namespace quendar::testing
