// The three menus through the whole program: their screens row by row, the
// answers they accept and refuse, and where they lead.
#include "start/menus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "build_settings.h"
#include "listing/listings.h"
#include "program/answer_line.h"
#include "search/search_mode.h"
#include "support/case_names.h"
#include "support/program_harness.h"

namespace quendar {
namespace {

using quendar::testing::FixtureDatabase;
using quendar::testing::ProgramHarness;
using quendar::testing::RunEnd;
using quendar::testing::sampleFixture;

// Drives the menus with typed keys and compares the 25-row screen with rows built here by hand. A
// test queues its keys first, then runs the menus until the script runs out, which leaves the
// screen as the program last drew it while waiting for input. Rows, cursor, bell count and the
// harness clock are then read from that state. Most tests start from a fresh harness, because
// screen, bells and clock carry over from one run to the next within the same one. The prompts
// keep their trailing blanks, which count for the cursor position.
constexpr std::string_view mainPrompt = "Type I or S and then hit the Carriage Return.  ";
constexpr std::string_view informationPrompt = "A, B, C, D, E, F, G, H, I, J or Q? ";
constexpr std::string_view searchPrompt = "A, B, C, S or Q? ";
constexpr std::string_view printCopyQuestion = "Do you want to print a copy? (YES or [NO])";

// The length of a pause unit is a build setting, so the tests count in units and hold for whatever
// length the build uses.
const auto delayUnit = std::chrono::milliseconds(QUENDAR_DELAY_UNIT_MS);

// Columns count from 1, so at(10, "x") puts nine blanks before the x. A column of 0 would wrap
// round to a huge size.
std::string at(int column, std::string_view text) {
    return std::string(static_cast<std::size_t>(column - 1), ' ') + std::string(text);
}

// A first row with the screen's name at column 60.
std::string named(std::string_view left, std::string_view name) {
    std::string row(left);
    // Pads or cuts the left part to 59 characters, so the name starts at column 60 even when the
    // title is longer than that.
    row.resize(59, ' ');
    return row + std::string(name);
}

// Screen rows are compared without trailing blanks, so an expected row ending in a prompt must
// lose its own blanks too.
std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

using Rows = std::vector<std::string>;  // rows 1 to 25, trailing blanks removed

// The index is one less than the screen row: r[18] is row 19, where the prompt stands. Rows not
// set here stay empty and are compared as empty. The organisation and contact lines come from the
// program state, so this checks where they stand and not what they say.
Rows mainMenuRows(const ProgramState& s) {
    Rows r(25);
    r[0] = named("QUENDAR -- Version  1.16 ", "Main Menu");
    r[1] = s.organisationName;
    r[2] = s.menuContactLines[0];
    r[3] = s.menuContactLines[1];
    r[4] = s.menuContactLines[2];
    r[7] = "Welcome to the database of findings from the Tolvane";
    r[8] = "Surveys.";
    r[11] = at(10, "Are you interested in the:");
    r[13] = at(15, "(I) Information Menu?");
    r[15] = at(15, "(S) Search menu?");
    r[18] = trimmed(at(10, mainPrompt));
    return r;
}

// Takes the title from the state, where the Main Menu has its own fixed first row.
Rows informationMenuRows(const ProgramState& s) {
    Rows r(25);
    r[0] = named(s.titleText, "Information Menu");
    r[1] = s.organisationName;
    r[5] = at(10, "We have information on:");
    const char* items[] = {
        "(A) Introduction - What this program does.",
        "(B) Overview of the Tolvane Survey.",
        "(C) Whom to contact for more information.",
        "(D) Assessment Schedule.",
        "(E) History of the Tolvane Survey.",
        "(F) Legislation concerning and establishing TOLV.",
        "(G) References cited in this database.",
        "(H) Details of the TOLV database.",
        "(I) User registration.",
        "(J) Technical information on QUENDAR.",
        "(Q) Quit this menu and go to the Search Menu.",
    };
    // Eleven items fill r[7] to r[17], screen rows 8 to 18, which leaves two empty rows above the
    // prompt on row 21.
    for (int i = 0; i < 11; ++i) r[7 + i] = at(15, items[i]);
    r[20] = trimmed(at(10, informationPrompt));
    return r;
}

// The number of findings is passed in as text because it depends on the fixture database; the 37
// descriptors are the same for each caller.
Rows searchMenuRows(const ProgramState& s, std::string_view findings) {
    Rows r(25);
    r[0] = named(s.titleText, "Search Menu");
    r[1] = s.organisationName;
    r[5] = "You can search by full-word descriptors, 6-character abbreviations,";
    r[6] = "short 1-3 character abbreviations, or descriptor id numbers.";
    r[7] = "This database has 37 descriptors for " + std::string(findings) + " findings.";
    r[11] = at(10, "Would you like to:");
    const char* items[] = {"(A) Learn how to search?", "(B) List descriptors?", "(C) List descriptor definitions?",
                           "(S) Search?", "(Q) Quit and go to the Information Menu?"};
    // Five items on screen rows 15 to 19, with the prompt further down on row 22.
    for (int i = 0; i < 5; ++i) r[14 + i] = at(15, items[i]);
    r[21] = trimmed(at(10, searchPrompt));
    return r;
}

// Compares all 25 rows, the empty ones too, so text left over from an earlier screen fails the
// test as well as text that is missing.
void expectRows(const ProgramHarness& h, const Rows& golden) {
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(h.row(r), golden[static_cast<std::size_t>(r - 1)]) << "row " << r;
}

// The cursor waits right after a prompt at column 10 on `row`.
void expectWaitingAt(ProgramHarness& h, int row, std::string_view prompt) {
    EXPECT_EQ(h.p().console.screen.row, row);
    // A prompt of n characters starting at column 10 leaves the cursor at column 10 + n. The
    // Search Menu prompt has 17 with its last blank, so the cursor waits at column 27. The prompt
    // must be passed untrimmed.
    EXPECT_EQ(h.p().console.screen.column, 10 + static_cast<int>(prompt.size()));
}

// Starts the program before each test, so a test body only has to queue keys and call runMenus. A
// test that needs a second run from a clean state makes its own harness beside this one.
struct MenusTest : ::testing::Test {
    ProgramHarness h;
    void SetUp() override { h.startUp(); }
    RunEnd runMenus() {
        // The qualified name is needed: inside the fixture a plain runMenus would find this member
        // and not the program's function.
        return h.runOperation([](Program& p) { quendar::runMenus(p); });
    }
    unsigned bells() { return h.p().console.screen.bellCount; }
};

TEST_F(MenusTest, MainMenuScreen) {
    // Nothing was typed, so the menus draw the first screen and stop at the first wait for a key.
    EXPECT_EQ(runMenus(), RunEnd::ScriptExhausted);
    expectRows(h, mainMenuRows(h.p().state));
    expectWaitingAt(h, 19, mainPrompt);
}

TEST_F(MenusTest, InformationMenuScreen) {
    h.terminal.typeLine("i");
    EXPECT_EQ(runMenus(), RunEnd::ScriptExhausted);
    expectRows(h, informationMenuRows(h.p().state));
    expectWaitingAt(h, 21, informationPrompt);
    EXPECT_EQ(bells(), 0u);
}

TEST_F(MenusTest, SearchMenuScreen) {
    h.terminal.typeLine("s");
    EXPECT_EQ(runMenus(), RunEnd::ScriptExhausted);
    expectRows(h, searchMenuRows(h.p().state, "12"));
    expectWaitingAt(h, 22, searchPrompt);
}

TEST(SearchMenuFindings, CountComesFromTheSummaryFile) {
    FixtureDatabase db = sampleFixture();
    // Set before the harness is built from the fixture. The value differs from the usual 12, so a
    // count fixed in the program would fail.
    db.totalOverride = 820;
    ProgramHarness h(db);
    h.startUp();
    h.terminal.typeLine("S");
    EXPECT_EQ(h.runOperation([](Program& p) { quendar::runMenus(p); }), RunEnd::ScriptExhausted);
    EXPECT_EQ(h.row(8), "This database has 37 descriptors for 820 findings.");
}

// Main Menu, Search Menu, Information Menu, Search Menu, with both cases of the letters.
TEST_F(MenusTest, NavigationBetweenTheMenus) {
    // "S" leads to the Search Menu, "q" from there to the Information Menu, and "Q" back to the
    // Search Menu. Quitting one of these two menus leads to the other and not to the Main Menu.
    h.terminal.typeLine("S");
    h.terminal.typeLine("q");
    h.terminal.typeLine("Q");
    EXPECT_EQ(runMenus(), RunEnd::ScriptExhausted);
    expectRows(h, searchMenuRows(h.p().state, "12"));
    EXPECT_EQ(bells(), 0u);

    // The same walk from the other side: Information Menu, Search Menu, Information Menu. It needs
    // a fresh harness, since the first one already stands in the Search Menu.
    ProgramHarness h2;
    h2.startUp();
    h2.terminal.typeLine("I");
    h2.terminal.typeLine("q");
    h2.terminal.typeLine("q");
    EXPECT_EQ(h2.runOperation([](Program& p) { quendar::runMenus(p); }), RunEnd::ScriptExhausted);
    expectRows(h2, informationMenuRows(h2.p().state));
}

// Joins the started harness with one refused answer per run, so each answer is its own test with
// its own bell count and clock.
class MainMenuWrongAnswer : public MenusTest, public ::testing::WithParamInterface<std::string> {};

// The message under the answer, as it stands during the pause (a stop
// request ends the pause before it starts, leaving the screen as it is).
TEST_P(MainMenuWrongAnswer, ShowsTheMessageDuringThePause) {
    h.terminal.typeLine(GetParam());
    // Queued after the answer, so the answer is still read and refused; the run then ends as
    // Terminated and not by running out of keys.
    h.terminal.requestStop(15);
    EXPECT_EQ(runMenus(), RunEnd::Terminated);
    // Trimmed after the answer is added, because an answer such as "I " ends in a blank that the
    // screen row does not show.
    EXPECT_EQ(h.row(19), trimmed(at(10, mainPrompt) + GetParam()));
    EXPECT_EQ(h.row(20), "");
    EXPECT_EQ(h.row(21), "");
    EXPECT_EQ(h.row(22), "You must type either an I or an S.");
    // The message stands on row 22 and the cursor on the row below it.
    EXPECT_EQ(h.p().console.screen.row, 23);
    EXPECT_EQ(bells(), 1u);
}

TEST_P(MainMenuWrongAnswer, PausesSixUnitsAndDrawsTheMainMenuAgain) {
    h.terminal.typeLine(GetParam());
    const auto before = h.clock.now();
    EXPECT_EQ(runMenus(), RunEnd::ScriptExhausted);
    // The harness clock moves by exactly the pause, so the difference must be six units and not
    // merely about six.
    EXPECT_EQ(h.clock.now() - before, 6 * delayUnit);
    expectRows(h, mainMenuRows(h.p().state));
    expectWaitingAt(h, 19, mainPrompt);
    EXPECT_EQ(bells(), 1u);
}

// "I " and " I" show that blanks are not stripped from an answer, and "is" that a valid first
// letter is not enough. "q" is an answer in the other two menus but not here. The case name
// function is there because test names allow few characters, which these answers break.
INSTANTIATE_TEST_SUITE_P(Answers, MainMenuWrongAnswer,
                         ::testing::Values("I ", " I", "", "x", "q", "is", "\xC8", "\x01", "\xE9"),
                         [](const ::testing::TestParamInfo<std::string>& c) { return testing::caseName(c.param); });

TEST_F(MenusTest, MainMenuAcceptsBothCasesWithoutPause) {
    for (const char* answer : {"i", "I", "s", "S"}) {
        // A new program for each letter, so each starts at the Main Menu with no bells rung.
        ProgramHarness g;
        g.startUp();
        g.terminal.typeLine(answer);
        const auto before = g.clock.now();
        EXPECT_EQ(g.runOperation([](Program& p) { quendar::runMenus(p); }), RunEnd::ScriptExhausted);
        // An accepted answer must not move the clock at all.
        EXPECT_EQ(g.clock.now(), before) << answer;
        EXPECT_EQ(g.p().console.screen.bellCount, 0u) << answer;
        const bool information = answer[0] == 'i' || answer[0] == 'I';
        expectRows(g, information ? informationMenuRows(g.p().state) : searchMenuRows(g.p().state, "12"));
    }
}

TEST_F(MenusTest, KeysTypedDuringThePauseStartTheNextAnswer) {
    h.terminal.typeLine("x");
    // Typed without a Carriage Return, so the key must outlast the pause and appear after the
    // redrawn prompt, where the script runs out. The prompt has 47 characters, which puts the
    // cursor at column 10 + 47 + 1 = 58.
    h.terminal.type("s");
    EXPECT_EQ(runMenus(), RunEnd::ScriptExhausted);
    EXPECT_EQ(h.row(19), at(10, mainPrompt) + "s");
    EXPECT_EQ(h.p().console.screen.column, 10 + static_cast<int>(mainPrompt.size()) + 1);

    ProgramHarness g;
    g.startUp();
    g.terminal.typeLine("x");
    // With the Carriage Return the waiting line is a complete answer and opens the Information
    // Menu.
    g.terminal.typeLine("i");
    EXPECT_EQ(g.runOperation([](Program& p) { quendar::runMenus(p); }), RunEnd::ScriptExhausted);
    expectRows(g, informationMenuRows(g.p().state));
}

// The key to reach a menu together with an answer that menu refuses.
struct OtherMenuCase {
    const char* menuKey;  // the Main Menu answer that leads to the menu
    std::string answer;
};

// One test body serves both the Information Menu and the Search Menu, which treat a wrong answer
// alike.
class OtherMenuWrongAnswer : public MenusTest, public ::testing::WithParamInterface<OtherMenuCase> {};

// A bell line, then the same menu again at once; nothing else changes.
TEST_P(OtherMenuWrongAnswer, BellAndRedrawAtOnce) {
    const OtherMenuCase& c = GetParam();
    const bool information = c.menuKey[0] == 'i';
    // Values other than zero, so that a refused answer which cleared the selection or the result
    // would be noticed.
    h.p().state.selectionCount = 2;
    h.p().state.resultCount = 7;
    h.terminal.typeLine(c.menuKey);
    h.terminal.typeLine(c.answer);
    const auto before = h.clock.now();
    EXPECT_EQ(runMenus(), RunEnd::ScriptExhausted);
    // Unlike the Main Menu, these two redraw without a pause, so the clock must stand still.
    EXPECT_EQ(h.clock.now(), before);
    EXPECT_EQ(bells(), 1u);
    if (information) {
        expectRows(h, informationMenuRows(h.p().state));
        expectWaitingAt(h, 21, informationPrompt);
    } else {
        expectRows(h, searchMenuRows(h.p().state, "12"));
        expectWaitingAt(h, 22, searchPrompt);
    }
    EXPECT_EQ(h.p().state.selectionCount, 2);
    EXPECT_EQ(h.p().state.resultCount, 7);
    // A refused answer must not reach the print-copy question or leave a print mode set.
    EXPECT_EQ(h.p().state.printMode, PrintMode::None);
}

// The answers probe the edges of what each menu takes: "k" comes just after the last page letter
// J, "d" just after C, and "I" is valid in the Main Menu but not in the Search Menu. Letters with
// a blank before or after them are refused too.
INSTANTIATE_TEST_SUITE_P(Answers, OtherMenuWrongAnswer,
                         ::testing::Values(OtherMenuCase{"i", ""}, OtherMenuCase{"i", "k"}, OtherMenuCase{"i", "P"},
                                           OtherMenuCase{"i", "r"}, OtherMenuCase{"i", "Z"}, OtherMenuCase{"i", "5"},
                                           OtherMenuCase{"i", "@"}, OtherMenuCase{"i", "q "}, OtherMenuCase{"i", " a"},
                                           OtherMenuCase{"i", "\xC8"}, OtherMenuCase{"i", "\x01"},
                                           OtherMenuCase{"s", ""}, OtherMenuCase{"s", "d"}, OtherMenuCase{"s", "I"},
                                           OtherMenuCase{"s", "z"}, OtherMenuCase{"s", "4"}, OtherMenuCase{"s", "s "},
                                           OtherMenuCase{"s", "ab"}, OtherMenuCase{"s", "\xE1"},
                                           OtherMenuCase{"s", "\x01"}),
                         [](const ::testing::TestParamInfo<OtherMenuCase>& c) {
                             // The menu name in front keeps the names apart, since some answers,
                             // such as the empty one, are tried in both menus and names within a
                             // suite must differ.
                             return std::string(c.param.menuKey[0] == 'i' ? "Information" : "Search") + "Menu_" +
                                    testing::caseName(c.param.answer);
                         });

// A fresh program that has run its menus over the typed lines (and then the
// single keys of `keys`) until the script ran out.
std::unique_ptr<ProgramHarness> menusAfter(std::initializer_list<std::string_view> lines, std::string_view keys = "") {
    // The harness is made on the heap so that it can be handed back to the caller, who then looks
    // at the final screen. Lines get a Carriage Return, the keys after them do not. A list that is
    // too short simply stops the program at an earlier wait, which the tests below use to look at
    // screens in between.
    auto g = std::make_unique<ProgramHarness>();
    g->startUp();
    for (std::string_view line : lines) g->terminal.typeLine(line);
    g->terminal.type(keys);
    EXPECT_EQ(g->runOperation([](Program& p) { quendar::runMenus(p); }), RunEnd::ScriptExhausted);
    return g;
}

// The print-copy question follows the answer on the next row; its answer
// opens the letter's page.
TEST(InformationMenu, PagesAskForACopyOnRow22) {
    for (char letter = 'A'; letter <= 'J'; ++letter) {
        // In ASCII a small letter is 32 above its capital, so 'A' (65) gives 'a' (97).
        for (char typed : {letter, static_cast<char>(letter + 32)}) {
            auto g = menusAfter({"i", std::string(1, typed)});
            EXPECT_EQ(g->row(21), at(10, informationPrompt) + typed);
            EXPECT_EQ(g->row(22), printCopyQuestion) << typed;
            // The extra empty line takes the default NO at the copy question, which lets the page
            // appear.
            auto shown = menusAfter({"i", std::string(1, typed), ""});
            // Built from the capital letter, so "c" and "C" must both open @HC.OVL.
            const std::string page = std::string("@H") + letter + ".OVL";
            EXPECT_NE(shown->screenText().find("Page " + page + " line one."), std::string::npos) << page;
        }
    }
}

TEST(InformationMenu, AnswerShowsItsPageAndComesBack) {
    auto shown = menusAfter({"i", "g", ""});
    EXPECT_NE(shown->screenText().find("Page @HG.OVL line one."), std::string::npos);
    EXPECT_EQ(shown->p().state.printMode, PrintMode::None);

    // The single key ends the wait at the page, after which the Information Menu must be drawn
    // again in full.
    auto back = menusAfter({"i", "g", ""}, "x");
    expectRows(*back, informationMenuRows(back->p().state));
    EXPECT_EQ(back->p().console.screen.bellCount, 0u);
}

TEST(SearchMenu, AnswersAskForACopyOnRow23) {
    for (const char* answer : {"a", "B", "c"}) {
        // No answer is given to the copy question, so the run stops there with both rows still on
        // the screen.
        auto g = menusAfter({"s", answer});
        EXPECT_EQ(g->row(22), at(10, searchPrompt) + answer);
        EXPECT_EQ(g->row(23), printCopyQuestion) << answer;
    }
}

TEST(SearchMenu, HelpPagesAndBack) {
    // "b" is not among these, as it leads to the descriptor list and not to a page file.
    const std::pair<const char*, const char*> cases[] = {{"a", "@SB.OVL"}, {"C", "@SD.OVL"}};
    for (const auto& [answer, page] : cases) {
        auto shown = menusAfter({"s", answer, ""});
        EXPECT_NE(shown->screenText().find(std::string("Page ") + page + " line one."), std::string::npos) << page;

        auto back = menusAfter({"s", answer, ""}, "x");
        expectRows(*back, searchMenuRows(back->p().state, "12"));
    }
}

TEST(SearchMenu, DescriptorListAndBack) {
    // The list pauses once after twenty descriptors and waits again at its end.
    auto back = menusAfter({"s", "b", "", "", ""});
    // Of the three empty lines, the first declines the copy and the other two end the two waits of
    // the list. With one fewer the run would stop inside the list.
    expectRows(*back, searchMenuRows(back->p().state, "12"));
    EXPECT_EQ(back->p().console.screen.bellCount, 0u);
}

// Every visit of Search Mode from the Search Menu starts with no selection
// and no result, also after a search was made on an earlier visit.
TEST(SearchMenu, SearchStartsEmptyEveryVisit) {
    ProgramHarness h;
    h.startUp();
    h.terminal.typeLine("s");
    h.terminal.typeLine("s");
    h.terminal.typeLine("a");
    h.terminal.typeLine("math");
    EXPECT_EQ(h.runOperation([](Program& p) { quendar::runMenus(p); }), RunEnd::ScriptExhausted);
    // Makes sure there is something to clear; without a selection here the zeros checked at the
    // end would prove nothing.
    ASSERT_EQ(h.p().state.selectionCount, 1);
    EXPECT_EQ(h.p().state.resultCount, 6);

    // Quit Search Mode, then "S" again from the Search Menu.
    h.terminal.typeLine("q");
    h.terminal.typeLine("S");
    // The first run stopped inside Search Mode, and that call is gone, so the lambda enters Search
    // Mode again and goes on to the Search Menu, as the program would have done.
    EXPECT_EQ(h.runOperation([](Program& p) {
        searchMode(p, listFindings);  // back where the script ran out; "q" quits it
        searchMenu(p);
    }),
              RunEnd::ScriptExhausted);
    EXPECT_EQ(h.p().state.selectionCount, 0);
    EXPECT_EQ(h.p().state.resultCount, 0);
    // The title is padded to 59 characters and cut to 54, so "Search Mode" starts at column 55 and
    // not at 60 like the menu names.
    EXPECT_EQ(h.row(1), named(h.p().state.titleText, "").substr(0, 54) + "Search Mode");
}

// Search Mode's "L" reaches the findings listing through the Search Menu:
// an empty result says "Nothing to list." (the bell and a pause), and the
// screen comes back with the result as it was.
TEST(SearchMenu, ListingAnEmptyResultSaysNothingToListAndKeepsTheResult) {
    ProgramHarness h;
    h.startUp();
    // The first two lines lead into Search Mode and the third begins a search there. "math, -math"
    // asks for a descriptor and excludes it again, which leaves 0 of its 6 findings, and "l" then
    // asks for the listing.
    for (const char* line : {"s", "s", "s", "math, -math", "l"}) h.terminal.typeLine(line);
    const auto before = h.clock.now();
    EXPECT_EQ(h.runOperation([](Program& p) { quendar::runMenus(p); }), RunEnd::ScriptExhausted);
    EXPECT_EQ(h.p().console.screen.bellCount, 1u);
    // Only that time has passed is checked, not how long the pause is.
    EXPECT_GT(h.clock.now(), before);
    EXPECT_EQ(h.row(1), named(h.p().state.titleText, "").substr(0, 54) + "Search Mode");
    EXPECT_EQ(h.row(12), "The following search has resulted in 0 findings:");
    EXPECT_EQ(h.row(13), "    MATH(6),  -MATH(6)");
}

TEST(UpperCaseAnswer, OnlyOneLowerCaseLetterChanges) {
    ProgramHarness h;
    // The characters ` and { stand just before 'a' and just after 'z' in ASCII, so they catch a
    // range that is one too wide. "ab" and "a " must stay as they are because they are longer than
    // one character.
    const std::pair<std::string, std::string> cases[] = {
        {"a", "A"},       {"z", "Z"},       {"q", "Q"},       {"A", "A"},   {"`", "`"},   {"{", "{"}, {"5", "5"},
        {"\xE9", "\xE9"}, {"\xC8", "\xC8"}, {"\x01", "\x01"}, {"ab", "ab"}, {"a ", "a "}, {"", ""},   {" ", " "}};
    for (const auto& [before, after] : cases) {
        h.p().state.menuAnswer = before;
        upperCaseAnswer(h.p());
        EXPECT_EQ(h.p().state.menuAnswer, after);
    }
}

}  // namespace
}  // namespace quendar
