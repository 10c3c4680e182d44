// Program tests of Search Mode on the headless terminal: the screen in its
// three forms (empty selection, just evaluated, evaluation skipped), the
// answers, the evaluation's colours and the 300-slot result list.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "build_settings.h"
#include "search/search_mode.h"
#include "support/program_harness.h"

namespace quendar::testing {
namespace {

using Rows = std::vector<std::string>;

const std::string titleRow = "TOLV Information Retrieval System                     Search Mode";

const Rows gridRows = {
    " 1. READING     2. MATH        3. SCIENCE     4. WRITING     5. SOC ST",
    " 6. PAST ASMT   7. LAST ASMT   8. PERFORM     9. ATTITUDE   10. BACKGRND",
    "11. DISCRETE   12. COMPARISON 13. TRENDS     14. AGE 9      15. AGE 13",
    "16. AGE 17     17. ADULTS     18. OVERALL    19. SE         20. NE",
    "21. CENT       22. WEST       23. DISADV     24. ADVANTAGED 25. URBAN",
    "26. RURAL      27. PAR<HS     28. PAR=HS     29. PAR>HS     30. WHITE",
    "31. BLACK      32. OTH RACE   33. LOW QRTL   34. HIGH QRTL  35. MALE",
    "36. FEMALE     37. OTH LANG",
};

const Rows menuRows = {
    "",
    "         Do you want to:",
    "              (S) Start a new search?",
    "              (A) Add descriptors?",
    "              (D) Drop descriptors?",
    "              (L) List findings?",
    "              (R) List references?",
    "              (Q) Quit and return to descriptor search menu?",
    "         S, A, D, L, R, or Q?",
};

// The title, the grid and row 11, then `middle`, then the menu, filled up to 25 rows.
Rows searchScreen(const Rows& middle) {
    Rows rows = {titleRow, ""};
    rows.insert(rows.end(), gridRows.begin(), gridRows.end());
    rows.push_back("");
    rows.insert(rows.end(), middle.begin(), middle.end());
    rows.insert(rows.end(), menuRows.begin(), menuRows.end());
    rows.resize(25);
    return rows;
}

// Search Mode as the Search Menu's "S" opens it, with these lines typed
// and then these single keys. The findings listing that "L" opens is the
// caller's: `listing` stands in for it (by default it does nothing).
RunEnd runSearchMode(
    ProgramHarness& h, const std::vector<std::string>& lines, std::string_view keys = "",
    const FindingsListing& listing = [](Program&) {}) {
    for (const std::string& line : lines) h.terminal.typeLine(line);
    h.terminal.type(keys);
    h.startUp();
    return h.runOperation([&listing](Program& p) {
        clearSearch(p.state);
        searchMode(p, listing);
    });
}

// The sample database: math without age 9 is findings 3, 4 and 5; MATHEMATICS
// has 6 entries, AGE 9 has 5.
const std::string mathNotAge9Result = "The following search has resulted in 3 findings:";
const std::string mathNotAge9Selection = "    MATH(6),  -AGE 9(5)";

TEST(SearchModeScreen, EmptySelectionShowsNoResult) {
    ProgramHarness h;
    EXPECT_EQ(runSearchMode(h, {}), RunEnd::ScriptExhausted);
    EXPECT_EQ(h.rows(), searchScreen({"", ""}));
    EXPECT_EQ(h.row(15), "         Do you want to:");
    EXPECT_EQ(h.row(22), "         S, A, D, L, R, or Q?");
    EXPECT_EQ(h.p().state.resultCount, 0);
}

TEST(SearchModeScreen, NewSearchIsEvaluatedAndShownFromRow13) {
    ProgramHarness h;
    EXPECT_EQ(runSearchMode(h, {"s", "math, -age 9"}), RunEnd::ScriptExhausted);
    EXPECT_EQ(h.rows(), searchScreen({"", mathNotAge9Result, mathNotAge9Selection}));
    EXPECT_EQ(h.row(13), mathNotAge9Result);
    EXPECT_EQ(h.row(23), "         S, A, D, L, R, or Q?");
    const ProgramState& s = h.p().state;
    EXPECT_EQ(s.resultCount, 3);
    EXPECT_EQ((std::vector<int>{s.resultList[1], s.resultList[2], s.resultList[3]}), (std::vector<int>{3, 4, 5}));
}

TEST(SearchModeScreen, WrongAnswersRingAndRedrawWithoutEvaluating) {
    for (const std::string answer : {"LL", "x", "", "1", "l "}) {
        SCOPED_TRACE("answer '" + answer + "'");
        ProgramHarness h;
        EXPECT_EQ(runSearchMode(h, {"s", "math, -age 9", answer}), RunEnd::ScriptExhausted);
        // Skipping the evaluation leaves the result line on row 12.
        EXPECT_EQ(h.rows(), searchScreen({mathNotAge9Result, mathNotAge9Selection}));
        EXPECT_EQ(h.row(12), mathNotAge9Result);
        EXPECT_EQ(h.p().console.screen.bellCount, 1u);
        EXPECT_EQ(h.p().state.resultCount, 3);
    }
}

TEST(SearchModeScreen, DrawingsWithoutEvaluationKeepTheResultTheyWereGiven) {
    // Coming back from a listing or the references the result is shown as it
    // stands, even when the index would now give another one.
    ProgramHarness h;
    h.startUp();
    ProgramState& s = h.p().state;
    s.selection[1] = 2;
    s.selectionCount = 1;
    s.resultCount = 99;
    EXPECT_EQ(h.runOperation([](Program& p) { drawSearchModeScreen(p, Evaluation::Skipped); }),
              RunEnd::ScriptExhausted);
    EXPECT_EQ(h.row(12), "The following search has resulted in 99 findings:");
    EXPECT_EQ(h.row(13), "    MATH(6)");
    EXPECT_EQ(s.resultCount, 99);
}

TEST(SearchModeScreen, TwentyDescriptorsWrapByTheItemRuleAndPushTheMenuDown) {
    ProgramHarness h;
    EXPECT_EQ(
        runSearchMode(h, {"s", "1, -2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, -13, 14, 15, 16, 17, 18, male, -females"}),
        RunEnd::ScriptExhausted);
    EXPECT_EQ(h.p().state.selectionCount, 20);
    // Result, four selection rows and the menu run two rows past row 24:
    // the screen has scrolled the title and row 2 away.
    Rows expected(gridRows.begin(), gridRows.end());
    expected.push_back("");
    expected.push_back("");
    expected.push_back("The following search has resulted in 0 findings:");
    expected.push_back("    READING(3),  -MATH(6),  SCIENCE(4),  WRITING(0),  SOC ST(0),  PAST ASMT(0)");
    expected.push_back(",  LAST ASMT(0),  PERFORM(0),  ATTITUDE(0),  BACKGRND(0),  DISCRETE(0),");
    expected.push_back("COMPARISON(0),  -TRENDS(2),  AGE 9(5),  AGE 13(4),  AGE 17(3),  ADULTS(0),");
    expected.push_back("OVERALL(0),  MALE(3),  -FEMALE(4)");
    expected.insert(expected.end(), menuRows.begin(), menuRows.end());
    expected.push_back("");  // row 25 never scrolls
    EXPECT_EQ(h.rows(), expected);
}

TEST(SearchModeScreen, SelectionPiecesWrapOneByOne) {
    // The separator, the sign, the abbreviation, "(", the count and ")" are
    // items of their own: the count that no longer fits starts the next row,
    // its "(" stays behind.
    ProgramHarness h;
    h.startUp();
    ProgramState& s = h.p().state;
    const int ids[] = {1, 2, 6, 12, -24, 3};
    const int entries[] = {137, 174, 322, 544, 988, 5};
    for (int k = 0; k < 6; ++k) {
        s.selection[k + 1] = static_cast<std::int16_t>(ids[k]);
        h.p().catalogue[std::abs(ids[k])].entries = static_cast<std::int16_t>(entries[k]);
    }
    s.selectionCount = 6;
    s.resultCount = 1;
    EXPECT_EQ(h.runOperation([](Program& p) { drawSearchModeScreen(p, Evaluation::Skipped); }),
              RunEnd::ScriptExhausted);
    Rows middle = {"The following search has resulted in 1 findings:",
                   "    READING(137),  MATH(174),  PAST ASMT(322),  COMPARISON(544),  -ADVANTAGED(",
                   "988),  SCIENCE(5)"};
    Rows expected = searchScreen(middle);
    EXPECT_EQ(h.rows(), expected);
    EXPECT_EQ(h.row(16), "         Do you want to:");
}

TEST(SearchEvaluation, SearchingLineBlinksAndColoursAreRestored) {
    ProgramHarness h;
    h.startUp();
    Program& p = h.p();
    clearScreen(p.console);
    p.state.selection[1] = 2;
    p.state.selectionCount = 1;
    evaluateSearch(p);
    // Nothing has overwritten the scan's line yet: it stands blinking on row 13.
    EXPECT_EQ(h.row(13), "Searching ...");
    for (int c = 1; c <= 13; ++c) EXPECT_EQ(attributeForeground(p.console.screen.cells[12][c - 1].attr), 22);
    EXPECT_EQ(p.console.screen.row, 13);
    EXPECT_EQ(p.console.screen.column, 1);
    EXPECT_EQ(p.console.screen.foreground, 6);
    EXPECT_EQ(p.console.screen.background, 0);
    EXPECT_EQ(p.state.resultCount, 6);
}

TEST(SearchEvaluation, ResultLineReplacesTheSearchingLineInSteadyColours) {
    ProgramHarness h;
    EXPECT_EQ(runSearchMode(h, {"s", "math, -age 9"}), RunEnd::ScriptExhausted);
    const Screen& screen = h.p().console.screen;
    for (int c = 1; c <= 80; ++c) {
        EXPECT_EQ(attributeForeground(screen.cells[12][c - 1].attr), 6) << "column " << c;
        EXPECT_EQ(attributeBackground(screen.cells[12][c - 1].attr), 0) << "column " << c;
    }
}

TEST(SearchEvaluation, MoreThan300MatchesKeepTheFullCountAndTheLowestNumbers) {
    // 500 findings; all but every tenth carry MATHEMATICS: 450 matches.
    FixtureDatabase db;
    for (int f = 1; f <= 500; ++f) {
        FixtureFinding finding;
        if (f % 10 != 0) finding.descriptors = {2};
        db.findings.push_back(finding);
    }
    ProgramHarness h(db);
    EXPECT_EQ(runSearchMode(h, {"s", "math"}), RunEnd::ScriptExhausted);
    EXPECT_EQ(h.row(13), "The following search has resulted in 450 findings:");
    const ProgramState& s = h.p().state;
    EXPECT_EQ(s.resultCount, 450);
    std::vector<int> expected, stored;
    for (int f = 1; expected.size() < 300; ++f)
        if (f % 10 != 0) expected.push_back(f);
    for (int slot = 1; slot <= 300; ++slot) stored.push_back(s.resultList[slot]);
    EXPECT_EQ(stored, expected);  // the last of them is 333
}

TEST(SearchModeAnswers, QuitReturnsKeepingTheSearch) {
    for (const std::string quit : {"q", "Q"}) {
        ProgramHarness h;
        EXPECT_EQ(runSearchMode(h, {"s", "math", quit}), RunEnd::Returned);
        EXPECT_EQ(h.p().state.selectionCount, 1);  // the fields keep their values
        EXPECT_EQ(h.p().state.resultCount, 6);
    }
}

TEST(SearchModeAnswers, AddAndDropAreEvaluatedAgain) {
    ProgramHarness h;
    // math gives 6; add -age 9 gives 3; add nothing usable: evaluated again, still 3;
    // drop math: -age 9 alone matches the 7 findings without AGE 9.
    EXPECT_EQ(runSearchMode(h, {"s", "math", "a", "-age 9", "A", "nonsense", "d", "math"}), RunEnd::ScriptExhausted);
    EXPECT_EQ(h.rows(), searchScreen({"", "The following search has resulted in 7 findings:", "    -AGE 9(5)"}));
    EXPECT_EQ(h.p().state.resultCount, 7);
}

TEST(SearchModeAnswers, NewSearchWithAnEmptyLineLeavesNoResult) {
    ProgramHarness h;
    EXPECT_EQ(runSearchMode(h, {"s", "math", "S", ""}), RunEnd::ScriptExhausted);
    EXPECT_EQ(h.rows(), searchScreen({"", ""}));
    EXPECT_EQ(h.p().state.selectionCount, 0);
    EXPECT_EQ(h.p().state.resultCount, 0);
}

TEST(SearchModeAnswers, DropOnAnEmptySelectionPausesAndRedraws) {
    ProgramHarness h;
    const auto before = h.clock.now();
    EXPECT_EQ(runSearchMode(h, {"d"}), RunEnd::ScriptExhausted);
    EXPECT_EQ(h.rows(), searchScreen({"", ""}));
    EXPECT_EQ(h.p().console.screen.bellCount, 1u);
    EXPECT_EQ(h.clock.now() - before, std::chrono::milliseconds(5 * QUENDAR_DELAY_UNIT_MS));
}

// "L" hands over to the findings listing once; the screen then comes back
// without evaluating the search again: the result stands as the listing
// left it (here a stand-in that changes the count shows that).
TEST(SearchModeAnswers, ListingHandsOverAndKeepsTheResult) {
    ProgramHarness h;
    int listings = 0;
    const auto listing = [&listings](Program& p) {
        ++listings;
        EXPECT_EQ(p.state.resultCount, 0);
        p.state.resultCount = 7;
    };
    EXPECT_EQ(runSearchMode(h, {"s", "math, -math", "l"}, "", listing), RunEnd::ScriptExhausted);
    EXPECT_EQ(listings, 1);
    EXPECT_EQ(h.rows(), searchScreen({"The following search has resulted in 7 findings:", "    MATH(6),  -MATH(6)"}));
}

TEST(SearchModeAnswers, ReferencesShowTheReferencePageThenTheSameResult) {
    ProgramHarness h;
    // "r", no printed copy, then any key at the end of the page.
    EXPECT_EQ(runSearchMode(h, {"s", "math, -age 9", "r", ""}, "x"), RunEnd::ScriptExhausted);
    EXPECT_EQ(h.p().state.printMode, PrintMode::None);
    EXPECT_EQ(h.rows(), searchScreen({mathNotAge9Result, mathNotAge9Selection}));
    EXPECT_EQ(h.p().console.screen.bellCount, 0u);
}

TEST(SearchModeAnswers, ReferencesPageIsShownBeforeReturning) {
    ProgramHarness h;
    EXPECT_EQ(runSearchMode(h, {"s", "math", "R", "no"}), RunEnd::ScriptExhausted);
    // Waiting for the key that ends the page.
    EXPECT_NE(h.screenText().find("Page @HG.OVL line one."), std::string::npos);
}

}  // namespace
}  // namespace quendar::testing
