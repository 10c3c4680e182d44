// The screen model: writing, the new-row rule, column 80 and scrolling.
#include <gtest/gtest.h>

#include "io/screen.h"

namespace quendar {
namespace {

// Sends text through screenPutChar one byte at a time, so control codes and the column 80 rule act
// just as in the code under test. Each test starts from a fresh Screen, drives it with this helper
// or the cursor calls, then compares the cursor and the trimmed rows.
void put(Screen& s, std::string_view text) {
    // The cast keeps codes above 127 positive where char is signed.
    for (char c : text) screenPutChar(s, static_cast<std::uint8_t>(c));
}

TEST(Screen, ClearHomesTheCursorAndBlanksInTheCurrentAttribute) {
    Screen s;
    s.foreground = 6;
    put(s, "abc");
    screenClear(s);
    EXPECT_EQ(s.row, 1);
    EXPECT_EQ(s.column, 1);
    for (int r = 1; r <= screenRows; ++r) EXPECT_EQ(screenRowTrimmed(s, r), "");
    // Indexes start at 0, so this is row 25, column 80: the clear must reach the last cell too.
    EXPECT_EQ(s.cells[24][79].attr, makeAttribute(6, 0));
}

TEST(Screen, WritingIntoColumn80MovesToTheNextRowAtOnce) {
    Screen s;
    screenMoveCursor(s, 3, 79);
    // The x fills column 79 and the y column 80; the cursor wraps without waiting for a third
    // character.
    put(s, "xy");
    EXPECT_EQ(screenRowTrimmed(s, 3), std::string(78, ' ') + "xy");
    EXPECT_EQ(s.row, 4);
    EXPECT_EQ(s.column, 1);
}

TEST(Screen, RowsOneTo24ScrollAndRow25StaysPut) {
    Screen s;
    for (int r = 1; r <= 25; ++r) {
        screenMoveCursor(s, r, 1);
        put(s, "row" + std::to_string(r));
    }
    screenMoveCursor(s, 24, 1);
    // Rows 2 to 24 move up one, row 24 becomes blank and the cursor stays on it.
    screenNewRow(s);
    EXPECT_EQ(screenRowTrimmed(s, 1), "row2");
    EXPECT_EQ(screenRowTrimmed(s, 23), "row24");
    EXPECT_EQ(screenRowTrimmed(s, 24), "");
    EXPECT_EQ(screenRowTrimmed(s, 25), "row25");
    EXPECT_EQ(s.row, 24);
}

TEST(Screen, NewRowOnRow25ScrollsTheWindowAndReturnsToRow24) {
    Screen s;
    screenMoveCursor(s, 1, 1);
    put(s, "top");
    screenMoveCursor(s, 25, 10);
    screenNewRow(s);
    EXPECT_EQ(s.row, 24);
    EXPECT_EQ(s.column, 1);
    EXPECT_EQ(screenRowTrimmed(s, 1), "");
}

TEST(Screen, ControlCodes) {
    struct Case {
        const char* name;
        std::string input;
        int row, column;
        std::string row1;
        unsigned bells;
    };
    // In the cursor case, 29 steps back from column 3 to 2, X replaces the b, 28 skips column 3,
    // and Y lands in column 4, leaving the cursor at 5.
    const Case cases[] = {
        {"bell writes nothing", "a\a", 1, 2, "a", 1},
        {"tab to column 9", "ab\t", 1, 9, "ab", 0},
        {"tab from column 9 to 17", "12345678\tx", 1, 18, "12345678        x", 0},
        {"line feed is a new row", "ab\ncd", 2, 3, "ab", 0},
        {"carriage return is a new row", "ab\rcd", 2, 3, "ab", 0},
        {"28 and 29 move the cursor", std::string("ab") + '\x1d' + 'X' + '\x1c' + 'Y', 1, 5, "aX Y", 0},
        {"other codes are glyphs", std::string("a\x01\x08") + 'b', 1, 5,
         "a\x01\x08"
         "b",
         0},
    };
    for (const Case& c : cases) {
        Screen s;
        put(s, c.input);
        EXPECT_EQ(s.row, c.row) << c.name;
        EXPECT_EQ(s.column, c.column) << c.name;
        EXPECT_EQ(screenRowTrimmed(s, 1), c.row1) << c.name;
        EXPECT_EQ(s.bellCount, c.bells) << c.name;
    }
}

TEST(Screen, FormFeedClears) {
    Screen s;
    put(s, "abc\x0c");
    EXPECT_EQ(screenRowTrimmed(s, 1), "");
    EXPECT_EQ(s.column, 1);
}

TEST(Screen, CellsTakeTheCurrentAttribute) {
    Screen s;
    // 22 needs five bits, so a foreground cut to four would come back as 6.
    s.foreground = 22;
    s.background = 0;
    put(s, "S");
    EXPECT_EQ(attributeForeground(s.cells[0][0].attr), 22);
    EXPECT_EQ(attributeBackground(s.cells[0][0].attr), 0);
}

}  // namespace
}  // namespace quendar
