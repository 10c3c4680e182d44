// The screen model: 25 rows of 80 cells, a cursor and a current attribute.
// It knows nothing of any terminal; a Terminal backend only presents what
// it holds. Rows and columns are counted from 1, as everywhere in QUENDAR.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace quendar {

constexpr int screenRows = 25;
constexpr int screenColumns = 80;
// Rows 1 to 24 scroll; row 25, the key-label row, never does.
constexpr int textWindowRows = 24;

// A cell attribute: foreground 0-31 (16-31 blink) in the low five bits,
// background 0-7 in the high three.
constexpr std::uint8_t makeAttribute(int foreground, int background) {
    return static_cast<std::uint8_t>((foreground & 31) | ((background & 7) << 5));
}
constexpr int attributeForeground(std::uint8_t attr) { return attr & 31; }
constexpr int attributeBackground(std::uint8_t attr) { return (attr >> 5) & 7; }

struct Cell {
    std::uint8_t code = ' ';
    std::uint8_t attr = makeAttribute(7, 0);
    bool operator==(const Cell&) const = default;
};

struct Screen {
    std::array<std::array<Cell, screenColumns>, screenRows> cells{};
    int row = 1;     // cursor row, 1-25
    int column = 1;  // cursor column, 1-80; never 81: writing into column 80
                     // moves the cursor on to the next row at once
    int foreground = 7;
    int background = 0;
    // Bells and error beeps written so far; the terminal sounds the new ones.
    unsigned bellCount = 0;
    unsigned errorBeepCount = 0;
    // Raised by every change; a backend compares it with what it last drew.
    std::uint64_t generation = 0;
};

std::uint8_t currentAttribute(const Screen& s);

// Blanks all 25 rows in the current attribute and homes the cursor.
void screenClear(Screen& s);
// The new-row rule: column 1 of the next row, scrolling rows 1-24 on row 24 or 25.
void screenNewRow(Screen& s);
// Scrolls rows 1-24 up one row; row 24 becomes blank in the current attribute.
void screenScroll(Screen& s);
// Writes one character at the cursor with the console's rules for control
// codes: 7 counts a bell and writes nothing; 9 tabs; 10 and 13 take a new row;
// 12 clears; 28 and 29 move right and left; other codes are shown as glyphs.
void screenPutChar(Screen& s, std::uint8_t code);
// Puts the cursor at row, column (callers check the range).
void screenMoveCursor(Screen& s, int row, int column);
// Writes a code into a cell without moving the cursor (used by the line entry
// to blank what it erases).
void screenSetCell(Screen& s, int row, int column, std::uint8_t code);

// The text of row r (1-25), all 80 characters, codes as bytes.
std::string screenRowText(const Screen& s, int r);
// The same with trailing blanks removed.
std::string screenRowTrimmed(const Screen& s, int r);
// All 25 rows, trailing blanks removed, joined by '\n'.
std::string screenText(const Screen& s);

}  // namespace quendar
