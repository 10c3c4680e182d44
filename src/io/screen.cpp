// Screen model operations: writing, the new-row rule and scrolling.
#include "io/screen.h"

namespace quendar {

namespace {

// Rows count from 1 and the array from 0, hence r - 1. It leaves the generation alone; its callers
// raise it.
void blankRow(Screen& s, int r) {
    const Cell blank{' ', currentAttribute(s)};
    s.cells[r - 1].fill(blank);
}

}  // namespace

std::uint8_t currentAttribute(const Screen& s) { return makeAttribute(s.foreground, s.background); }

void screenClear(Screen& s) {
    for (int r = 1; r <= screenRows; ++r) blankRow(s, r);
    s.row = 1;
    s.column = 1;
    ++s.generation;
}

void screenScroll(Screen& s) {
    // Runs upward so that each row is copied before it is overwritten: row 2 goes to row 1 first,
    // row 24 to row 23 last.
    for (int r = 1; r < textWindowRows; ++r) s.cells[r - 1] = s.cells[r];
    blankRow(s, textWindowRows);
    ++s.generation;
}

void screenNewRow(Screen& s) {
    s.column = 1;
    if (s.row < textWindowRows) {
        ++s.row;
    } else {
        // On row 24, and on row 25, the text window scrolls and the cursor
        // stays on (or comes back to) row 24.
        screenScroll(s);
        s.row = textWindowRows;
    }
    ++s.generation;
}

void screenPutChar(Screen& s, std::uint8_t code) {
    switch (code) {
        case 7:
            ++s.bellCount;
            ++s.generation;
            return;
        case 9: {
            // Blanks up to the next tab stop 9, 17, 25, ...
            do {
                // Writes at least one blank: from column 9 the tab goes on to 17. From column 73
                // it fills through 80, and the new row's column 1 ends the loop.
                screenPutChar(s, ' ');
            } while (s.column != 1 && (s.column - 1) % 8 != 0);
            return;
        }
        case 10:
        case 13: screenNewRow(s); return;
        case 12: screenClear(s); return;
        case 28:
            if (s.column < screenColumns) ++s.column;
            ++s.generation;
            return;
        case 29:
            if (s.column > 1) --s.column;
            ++s.generation;
            return;
        default: break;
    }
    // The glyph is stored before any new row is taken, so one put in column 80 of row 24 scrolls
    // up to row 23 with its line.
    s.cells[s.row - 1][s.column - 1] = Cell{code, currentAttribute(s)};
    ++s.generation;
    if (s.column == screenColumns) {
        // Column 80 is never a resting place: the new-row rule applies at once.
        screenNewRow(s);
    } else {
        ++s.column;
    }
}

// Nothing is clamped: a position outside the 25 by 80 cells would make the next screenPutChar of a
// glyph index past the array.
void screenMoveCursor(Screen& s, int row, int column) {
    s.row = row;
    s.column = column;
    ++s.generation;
}

void screenSetCell(Screen& s, int row, int column, std::uint8_t code) {
    s.cells[row - 1][column - 1] = Cell{code, currentAttribute(s)};
    ++s.generation;
}

std::string screenRowText(const Screen& s, int r) {
    std::string text;
    text.reserve(screenColumns);
    for (const Cell& c : s.cells[r - 1]) text.push_back(static_cast<char>(c.code));
    return text;
}

std::string screenRowTrimmed(const Screen& s, int r) {
    std::string text = screenRowText(s, r);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string screenText(const Screen& s) {
    std::string all;
    for (int r = 1; r <= screenRows; ++r) {
        // The separator goes before each row but the first, so a blank screen gives exactly 24
        // line ends and no text.
        if (r > 1) all.push_back('\n');
        all += screenRowTrimmed(s, r);
    }
    return all;
}

}  // namespace quendar
