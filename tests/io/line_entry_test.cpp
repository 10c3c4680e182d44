// The line entry: editing keys, the length limit, the echo on the screen
// (wrapping and scrolling with the entry), and the interrupt key.
#include "io/line_entry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "io/fatal.h"
#include "support/headless_terminal.h"

namespace quendar {
namespace {

// A key script built from texts and single keys.
struct Keys {
    // The operators return a reference, so a script can be chained on a temporary; the keys must
    // be copied out before the statement ends, as the table does.
    std::vector<Key> keys;
    Keys& operator<<(std::string_view text) {
        for (char c : text) keys.push_back(charKey(static_cast<std::uint8_t>(c)));
        return *this;
    }
    Keys& operator<<(Key k) {
        keys.push_back(k);
        return *this;
    }
    // Being a member call, it binds before <<, so the chain in front of it needs parentheses, as
    // in (Keys{} << "ab").times(4, left).
    Keys& times(int n, Key k) {
        for (int i = 0; i < n; ++i) keys.push_back(k);
        return *this;
    }
};

constexpr Key enter = charKey(13);
constexpr Key backspace = charKey(8);
// Deletes at the cursor, as del does, while backspace takes the character before it.
constexpr Key rubout = charKey(127);
constexpr Key esc = charKey(27);
constexpr Key tab = charKey(9);
constexpr Key ctrlC = charKey(3);
// Cuts the entry from the cursor on, as ctrlEnd does: abcdef with the cursor on d leaves abc.
constexpr Key ctrlE = charKey(5);
// Goes to the end of the entry, as endKey does.
constexpr Key ctrlN = charKey(14);
// Switches insert on, as ins does.
constexpr Key ctrlR = charKey(18);
constexpr Key left = extendedKey(scan::left);
constexpr Key right = extendedKey(scan::right);
constexpr Key up = extendedKey(scan::up);
constexpr Key down = extendedKey(scan::down);
constexpr Key endKey = extendedKey(scan::end);
constexpr Key ctrlEnd = extendedKey(scan::ctrlEnd);
constexpr Key ins = extendedKey(scan::insert);
constexpr Key del = extendedKey(scan::del);

// googletest makes a new fixture for each test, so the screen, the keys and the counts start
// afresh. The members must stay in this order, because terminal takes clock and con takes both.
struct LineEntryTest : ::testing::Test {
    FakeClock clock;
    HeadlessTerminal terminal{clock};
    Console con{terminal, clock};

    // Trailing blanks are cut, so a row that was never written and one that was blanked both read
    // as empty.
    std::string row(int r) const { return screenRowTrimmed(con.screen, r); }
};

struct EntryCase {
    const char* name;
    int startRow;
    int startColumn;
    std::string question;  // written before the entry, without a line end
    std::vector<Key> keys;
    // The returned text; nullopt when the script has no Enter (the entry is
    // then looked at while it is still open).
    std::optional<std::string> result;
    // Where the cursor stands after Enter, or in the open entry when the script ran out.
    int cursorRow;
    int cursorColumn;
    // One for each refused key; a key that merely has nothing to do, such as Left at the start,
    // gives none.
    unsigned beeps;
    std::vector<std::pair<int, std::string>> rows;  // trimmed rows to compare
};

std::string repeat(int n, char c) { return std::string(static_cast<std::size_t>(n), c); }

// Enter goes to column 1 of the row below the edit position, which is why a short entry on row 1
// ends at row 2. Insert is off at first; Ins turns it on and off, and Left, End, Up and Down end
// it. So after an inserted X and a Left, a typed Y replaces the X: abXcd becomes abYcd.
std::vector<EntryCase> entryCases() {
    // 255 characters from column 1 fill three rows and 15 places of the fourth, so Enter ends on
    // row 5. At this length typing at the end and inserting beep and change nothing, but
    // overwriting is taken, since the text does not grow.
    const std::string x255 = repeat(255, 'x');
    // From column 1 the question ends at column 60, which leaves 20 places on row 10; the other
    // ten characters of the answer go to row 11, and Enter ends on row 12.
    const std::string question60 = repeat(59, 'q') + "?";
    const std::string answer30 = "abcdefghijklmnopqrstuvwxyz0123";
    // Tab writes blanks up to the next column that is a multiple of 8: seven from column 1, three
    // from column 5, eight from column 8. It overwrites what is there, so from column 2 it blanks
    // b to g of abcdefghij. After 245 characters the cursor is at column 6 and the tab adds two
    // blanks; after 250 it is refused with a beep. An entry that fills column 80 has already moved
    // to the next row, so Enter leaves that row empty and goes one further.
    return {
        {"EnterAlone", 5, 1, "", (Keys{} << enter).keys, "", 6, 1, 0, {{5, ""}}},
        {"Typing", 1, 1, "Name? ", (Keys{} << "abc" << enter).keys, "abc", 2, 1, 0, {{1, "Name? abc"}}},
        {"BlanksKept", 1, 1, "", (Keys{} << " a b " << enter).keys, " a b ", 2, 1, 0, {}},
        {"CursorFollowsTyping", 3, 10, "", (Keys{} << "abcd").keys, std::nullopt, 3, 14, 0, {{3, "         abcd"}}},
        {"LeftMovesCursor", 3, 10, "", (Keys{} << "abcd" << left << left).keys, std::nullopt, 3, 12, 0, {}},
        {"LeftStopsAtStart", 1, 1, "", (Keys{} << "ab").times(4, left).keys, std::nullopt, 1, 1, 0, {}},
        {"RightStopsAtEnd",
         1,
         1,
         "",
         (Keys{} << "ab" << left << right << right << right).keys,
         std::nullopt,
         1,
         3,
         0,
         {}},
        {"Overwrite",
         1,
         1,
         "",
         (Keys{} << "abcd" << left << left << "X" << enter).keys,
         "abXd",
         2,
         1,
         0,
         {{1, "abXd"}}},
        {"OverwriteRunsOnPastEnd",
         1,
         1,
         "",
         (Keys{} << "abcd" << left << "XYZ" << enter).keys,
         "abcXYZ",
         2,
         1,
         0,
         {{1, "abcXYZ"}}},
        {"InsertKey",
         1,
         1,
         "",
         (Keys{} << "abcd" << left << left << ins << "XY" << enter).keys,
         "abXYcd",
         2,
         1,
         0,
         {{1, "abXYcd"}}},
        {"CtrlRInserts",
         1,
         1,
         "",
         (Keys{} << "abcd" << left << left << left << ctrlR << "X" << enter).keys,
         "aXbcd",
         2,
         1,
         0,
         {{1, "aXbcd"}}},
        {"InsTogglesBack",
         1,
         1,
         "",
         (Keys{} << "abcd" << left << left << ins << ins << "X" << enter).keys,
         "abXd",
         2,
         1,
         0,
         {}},
        {"LeftEndsInsert",
         1,
         1,
         "",
         (Keys{} << "abcd" << left << left << ins << "X" << left << "Y" << enter).keys,
         "abYcd",
         2,
         1,
         0,
         {{1, "abYcd"}}},
        {"EndEndsInsert",
         1,
         1,
         "",
         (Keys{} << "abc" << left << ins << endKey << left << "Z" << enter).keys,
         "abZ",
         2,
         1,
         0,
         {}},
        // Up and Down are refused, but as arrows they end insert all the same.
        {"UpEndsInsert",
         1,
         1,
         "",
         (Keys{} << "abcd" << left << left << ins << up << "X" << enter).keys,
         "abXd",
         2,
         1,
         1,
         {{1, "abXd"}}},
        {"DownEndsInsert",
         1,
         1,
         "",
         (Keys{} << "abcd" << left << left << ctrlR << down << "X" << enter).keys,
         "abXd",
         2,
         1,
         1,
         {{1, "abXd"}}},
        {"BackspaceAtStart", 1, 1, "", (Keys{} << backspace << "ab" << enter).keys, "ab", 2, 1, 0, {{1, "ab"}}},
        {"BackspaceInMiddle",
         1,
         1,
         "",
         (Keys{} << "abc" << left << backspace << enter).keys,
         "ac",
         2,
         1,
         0,
         {{1, "ac"}}},
        {"BackspaceCursor", 1, 1, "", (Keys{} << "abc" << left << backspace).keys, std::nullopt, 1, 2, 0, {{1, "ac"}}},
        {"DelAtEnd", 1, 1, "", (Keys{} << "abc" << del << rubout << enter).keys, "abc", 2, 1, 0, {{1, "abc"}}},
        {"DelInMiddle",
         1,
         1,
         "",
         (Keys{} << "abcd" << left << left << left << del << enter).keys,
         "acd",
         2,
         1,
         0,
         {{1, "acd"}}},
        {"RuboutInMiddle",
         1,
         1,
         "",
         (Keys{} << "abcd" << left << left << left << rubout << rubout << enter).keys,
         "ad",
         2,
         1,
         0,
         {{1, "ad"}}},
        {"EndKey", 1, 1, "", (Keys{} << "abc" << left << left << endKey << "d" << enter).keys, "abcd", 2, 1, 0, {}},
        {"CtrlN", 1, 1, "", (Keys{} << "abc" << left << left << ctrlN << "d" << enter).keys, "abcd", 2, 1, 0, {}},
        {"CtrlE",
         1,
         1,
         "",
         (Keys{} << "abcdef" << left << left << left << ctrlE << enter).keys,
         "abc",
         2,
         1,
         0,
         {{1, "abc"}}},
        {"CtrlEnd",
         1,
         1,
         "",
         (Keys{} << "abcdef" << left << left << left << ctrlEnd << "Z" << enter).keys,
         "abcZ",
         2,
         1,
         0,
         {{1, "abcZ"}}},
        {"EscAfterTyping", 4, 1, "Which? ", (Keys{} << "hello" << esc).keys, std::nullopt, 4, 8, 0, {{4, "Which?"}}},
        {"EscThenRetype",
         4,
         1,
         "Which? ",
         (Keys{} << "hello" << left << esc << "hi" << enter).keys,
         "hi",
         5,
         1,
         0,
         {{4, "Which? hi"}}},
        {"TabFromColumn1", 1, 1, "", (Keys{} << tab << "x" << enter).keys, "       x", 2, 1, 0, {{1, "       x"}}},
        {"TabFromColumn5", 1, 1, "abcd", (Keys{} << tab << "x" << enter).keys, "   x", 2, 1, 0, {{1, "abcd   x"}}},
        {"TabFromColumn8", 1, 1, "abcdefg", (Keys{} << tab).keys, std::nullopt, 1, 16, 0, {}},
        {"TabOverwrites",
         1,
         1,
         "",
         ((Keys{} << "abcdefghij").times(9, left) << tab << enter).keys,
         "a      hij",
         2,
         1,
         0,
         {{1, "a      hij"}}},
        {"Limit255",
         1,
         1,
         "",
         (Keys{} << x255 << "y" << extendedKey(scan::up) << enter).keys,
         x255,
         5,
         1,
         2,
         {{4, repeat(15, 'x')}}},
        {"InsertRefusedAt255", 1, 1, "", (Keys{} << x255 << left << ins << "y" << enter).keys, x255, 5, 1, 1, {}},
        {"OverwriteAt255",
         1,
         1,
         "",
         (Keys{} << x255 << left << "y" << enter).keys,
         repeat(254, 'x') + "y",
         5,
         1,
         0,
         {}},
        {"TabRefusedNear255",
         1,
         1,
         "",
         (Keys{} << repeat(250, 'x') << tab << enter).keys,
         repeat(250, 'x'),
         5,
         1,
         1,
         {}},
        {"TabAcceptedBelow255",
         1,
         1,
         "",
         (Keys{} << repeat(245, 'x') << tab << enter).keys,
         repeat(245, 'x') + "  ",
         5,
         1,
         0,
         {}},
        {"RefusedKeys",
         1,
         1,
         "",
         (Keys{} << "ab" << extendedKey(scan::up) << extendedKey(scan::down) << extendedKey(scan::home)
                 << extendedKey(scan::ctrlHome) << extendedKey(scan::ctrlLeft) << extendedKey(scan::ctrlRight)
                 << charKey(2) << charKey(6) << charKey(10) << charKey(11) << charKey(12) << extendedKey(scan::f1)
                 << extendedKey(scan::f10) << extendedKey(scan::pageUp) << enter)
             .keys,
         "ab",
         2,
         1,
         14,
         {{1, "ab"}}},
        {"QuestionOf60ThenEntryOf30",
         10,
         1,
         question60,
         (Keys{} << answer30 << enter).keys,
         answer30,
         12,
         1,
         0,
         {{10, question60 + answer30.substr(0, 20)}, {11, answer30.substr(20)}}},
        {"EntryEndingInColumn80",
         10,
         71,
         "",
         (Keys{} << "0123456789" << enter).keys,
         "0123456789",
         12,
         1,
         0,
         {{10, repeat(70, ' ') + "0123456789"}, {11, ""}}},
    };
}

class EntryTable : public LineEntryTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(EntryTable, KeysGiveTextCursorAndBeeps) {
    const EntryCase& c = GetParam();
    clearScreen(con);
    moveCursor(con, c.startRow, c.startColumn);
    writeText(con, c.question);
    // The whole script is queued before the entry starts, since readLine takes its keys from the
    // terminal until Enter.
    for (Key k : c.keys) terminal.press(k);
    if (c.result) {
        EXPECT_EQ(readLine(con), *c.result);
    } else {
        // With no Enter the terminal runs out of keys inside readLine; the exception leaves the
        // screen as the open entry had it, and the checks below look at that.
        EXPECT_THROW(readLine(con), ScriptExhausted);
    }
    EXPECT_EQ(con.screen.row, c.cursorRow);
    EXPECT_EQ(con.screen.column, c.cursorColumn);
    EXPECT_EQ(con.screen.errorBeepCount, c.beeps);
    EXPECT_EQ(con.screen.bellCount, 0u);
    for (const auto& [r, text] : c.rows) EXPECT_EQ(row(r), text) << "row " << r;
}

// The case name becomes part of the test name, so it must be unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Keys, EntryTable, ::testing::ValuesIn(entryCases()),
                         [](const ::testing::TestParamInfo<EntryCase>& c) { return c.param.name; });

// An entry that starts near the end of row 24 scrolls the text window and
// keeps its own start: Esc still finds where it began.
TEST_F(LineEntryTest, EntryScrollingAtRow24KeepsItsStart) {
    clearScreen(con);
    moveCursor(con, 23, 1);
    // Shows the scroll: one row up takes it from 23 to 22.
    writeText(con, "marker");
    moveCursor(con, 24, 70);
    // The question takes columns 70 to 72, so eight digits fit on the row. Then the window moves
    // up, and 8 and 9 land on row 24, with the cursor at column 3 behind them.
    writeText(con, "Q? ");
    terminal.type("0123456789");
    EXPECT_THROW(readLine(con), ScriptExhausted);
    EXPECT_EQ(row(22), "marker");
    EXPECT_EQ(row(23), repeat(69, ' ') + "Q? 01234567");
    EXPECT_EQ(row(24), "89");
    EXPECT_EQ(con.screen.row, 24);
    EXPECT_EQ(con.screen.column, 3);

    // Backspace back over the row boundary pulls the rest along.
    terminal.type("0123456789");
    terminal.press(left);
    terminal.press(left);
    terminal.press(left);
    // Three steps left put the cursor on 7, so this deletes 6, and 8 comes back from row 24 to row
    // 23.
    terminal.press(backspace);
    terminal.press(enter);
    // The keys queued above are not read before readLine, so the screen can be set up again first.
    clearScreen(con);
    moveCursor(con, 23, 1);
    writeText(con, "marker");
    moveCursor(con, 24, 70);
    writeText(con, "Q? ");
    EXPECT_EQ(readLine(con), "012345789");
    EXPECT_EQ(row(22), "marker");
    EXPECT_EQ(row(23), repeat(69, ' ') + "Q? 01234578");
    EXPECT_EQ(row(24), "9");
    // The edit position stood on row 23, so Enter goes on to row 24 without scrolling.
    EXPECT_EQ(con.screen.row, 24);
    EXPECT_EQ(con.screen.column, 1);
}

TEST_F(LineEntryTest, EscAfterScrollingErasesFromTheMovedStart) {
    clearScreen(con);
    moveCursor(con, 24, 75);
    terminal.type("0123456789");
    // Six digits fit from column 75; the rest scrolls the entry's start up to row 23. Esc has to
    // clear both rows and go back to row 23, column 75, where ok is then written.
    terminal.press(esc);
    terminal.type("ok");
    terminal.press(enter);
    EXPECT_EQ(readLine(con), "ok");
    EXPECT_EQ(row(23), repeat(74, ' ') + "ok");
    EXPECT_EQ(row(24), "");
    EXPECT_EQ(con.screen.row, 24);
    EXPECT_EQ(con.screen.column, 1);
}

TEST_F(LineEntryTest, InsertMovesTheRestAcrossTheRowBoundary) {
    clearScreen(con);
    moveCursor(con, 1, 76);
    terminal.type("abcde");  // columns 76 to 80
    terminal.press(left);
    terminal.press(left);
    terminal.press(left);
    // The cursor is on c at column 78. X and Y push c to column 80, and d and e to row 2.
    terminal.press(ins);
    terminal.type("XY");
    terminal.press(enter);
    EXPECT_EQ(readLine(con), "abXYcde");
    EXPECT_EQ(row(1), repeat(75, ' ') + "abXYc");
    EXPECT_EQ(row(2), "de");
    // Enter goes to the row below the edit position's row, not below the text.
    EXPECT_EQ(con.screen.row, 2);
}

TEST_F(LineEntryTest, CtrlCWritesBreakAndThrows) {
    clearScreen(con);
    moveCursor(con, 5, 1);
    writeText(con, "Answer? ");
    terminal.type("ab");
    terminal.press(ctrlC);
    // Queued behind the interrupt key to show that reading stops there.
    terminal.type("cd");
    EXPECT_THROW(readLine(con), BreakRequested);
    EXPECT_EQ(row(5), "Answer? ab");
    EXPECT_EQ(row(6), "*Break*");
    EXPECT_EQ(con.screen.row, 7);
    EXPECT_EQ(con.screen.column, 1);
    EXPECT_EQ(terminal.keys.size(), 2u);  // nothing read after the interrupt key
}

TEST_F(LineEntryTest, RememberedBreakEndsTheNextEntryAtItsFirstRead) {
    clearScreen(con);
    moveCursor(con, 3, 1);
    writeText(con, "More? ");
    terminal.typeLine("abc");
    // Pressed after the line was typed, yet seen first: no key is taken, and the typed line stays
    // queued.
    terminal.pressBreak();
    EXPECT_THROW(readLine(con), BreakRequested);
    // Handing the break over clears it, so one press ends one entry.
    EXPECT_FALSE(terminal.breakPending);
    EXPECT_EQ(terminal.keysTaken, 0u);
    EXPECT_EQ(row(3), "More?");
    EXPECT_EQ(row(4), "*Break*");
    EXPECT_EQ(con.screen.row, 5);
}

TEST_F(LineEntryTest, EachEntryStartsWithInsertOff) {
    clearScreen(con);
    terminal.type("abc");
    terminal.press(ins);
    terminal.press(enter);
    EXPECT_EQ(readLine(con), "abc");
    terminal.type("abc");
    // If insert had stayed on from the first entry, X would go in before c and give abXc.
    terminal.press(left);
    terminal.type("X");
    terminal.press(enter);
    EXPECT_EQ(readLine(con), "abX");
}

}  // namespace
}  // namespace quendar
