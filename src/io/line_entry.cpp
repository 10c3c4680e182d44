// The line entry: one typed answer, edited in place on the screen.
#include "io/line_entry.h"

#include <algorithm>

#include "io/fatal.h"

namespace quendar {

namespace {

// What a key does to the entry. A key with a character code and a key with
// a scan code may do the same (Del and character 127, End and Ctrl-N, Ctrl-End and
// Ctrl-E, Ins and Ctrl-R).
enum class Edit {
    type,       // the character goes in at the cursor
    finish,     // Enter: the line is done
    interrupt,  // Ctrl-C: "*Break*" and the program's end
    cursorLeft,
    cursorRight,
    cursorToEnd,
    eraseToEnd,  // from the cursor to the end of the entry
    eraseAll,    // Esc: the entry starts again, empty
    backspace,   // the character before the cursor goes
    deleteHere,  // the character at the cursor goes
    toggleInsert,
    tab,                // blanks to the next tab column
    refuse,             // the error beep
    refuseEndingInsert  // the error beep, and insert mode ends as at every arrow
};

// The keys the entry gives a meaning of its own; any other key with a
// character code is typed, any other key without one refused.
struct KeyEdit {
    Key key;
    Edit edit;
};
constexpr KeyEdit keyEdits[] = {
    {charKey(13), Edit::finish},
    {charKey(3), Edit::interrupt},
    {extendedKey(scan::left), Edit::cursorLeft},
    {extendedKey(scan::right), Edit::cursorRight},
    {extendedKey(scan::end), Edit::cursorToEnd},
    {charKey(14), Edit::cursorToEnd},
    {extendedKey(scan::ctrlEnd), Edit::eraseToEnd},
    {charKey(5), Edit::eraseToEnd},
    {charKey(27), Edit::eraseAll},
    {charKey(8), Edit::backspace},
    {extendedKey(scan::del), Edit::deleteHere},
    {charKey(127), Edit::deleteHere},
    {extendedKey(scan::insert), Edit::toggleInsert},
    {charKey(18), Edit::toggleInsert},
    {charKey(9), Edit::tab},
    {extendedKey(scan::up), Edit::refuseEndingInsert},
    {extendedKey(scan::down), Edit::refuseEndingInsert},
    {charKey(2), Edit::refuse},
    {charKey(6), Edit::refuse},
    {charKey(10), Edit::refuse},
    {charKey(11), Edit::refuse},
    {charKey(12), Edit::refuse},
};

Edit editOf(Key key) {
    for (const KeyEdit& k : keyEdits)
        if (k.key == key) return k.edit;
    return key.code != 0 ? Edit::type : Edit::refuse;
}

// What the entry knows while it runs. The entry's cells follow one another
// from its start, running over column 80 onto the next row; startRow goes
// down (even below 1) as the text window scrolls under the entry.
struct Entry {
    Console& con;
    std::string text;
    int pos = 0;
    bool insert = false;
    int startRow = 1;
    int startColumn = 1;

    // The linear cell number of entry position i, counted from row 1, column 1.
    int cellOf(int i) const { return (startRow - 1) * screenColumns + (startColumn - 1) + i; }
    // The screen row and column of entry position i (the row may be above 1).
    int rowOf(int i) const { return floorDiv(cellOf(i), screenColumns) + 1; }
    int columnOf(int i) const { return cellOf(i) - (rowOf(i) - 1) * screenColumns + 1; }

    // Division rounding down, also for cells above the screen.
    static int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

    // Scrolls the text window until entry position i stands on a row of it.
    void bringIntoWindow(int i) {
        while (rowOf(i) > textWindowRows) {
            screenScroll(con.screen);
            --startRow;
        }
    }

    // Shows entry positions from..to-1 as the text holds them now (blanks
    // past its end), then puts the cursor at the edit position.
    void redraw(int from, int to) {
        bringIntoWindow(std::max(pos, static_cast<int>(text.size()) - 1));
        for (int i = from; i < to; ++i) {
            const int r = rowOf(i);
            if (r < 1) continue;  // scrolled off the top
            const std::uint8_t code = i < static_cast<int>(text.size()) ? static_cast<std::uint8_t>(text[i]) : ' ';
            screenSetCell(con.screen, r, columnOf(i), code);
        }
        placeCursor();
    }

    // Puts the screen's cursor on the edit position.
    void placeCursor() {
        const int r = rowOf(pos);
        if (r >= 1) screenMoveCursor(con.screen, r, columnOf(pos));
    }

    // The number of characters entered.
    int length() const { return static_cast<int>(text.size()); }

    // A character key; false when it would make the entry too long.
    bool enterCharacter(std::uint8_t code) {
        const int oldLength = length();
        if (insert || pos == oldLength) {
            if (oldLength >= maxLineLength) return false;
            text.insert(text.begin() + pos, static_cast<char>(code));
        } else {
            text[pos] = static_cast<char>(code);
        }
        ++pos;
        redraw(pos - 1, std::max(oldLength, length()));
        return true;
    }

    // Removes the character at entry position i.
    void removeAt(int i) {
        const int oldLength = length();
        text.erase(text.begin() + i);
        redraw(i, oldLength);
    }

    // Blanks up to the next cursor column that is a multiple of 8, or
    // refuses when the entry would then hold maxLineLength or more.
    bool enterTab() {
        int blanks = 1;
        while ((columnOf(pos + blanks) - 1) % 8 != 7) ++blanks;
        const int after = insert ? length() + blanks : std::max(length(), pos + blanks);
        if (after >= maxLineLength) return false;
        for (int i = 0; i < blanks; ++i) enterCharacter(' ');
        return true;
    }
};

// The interrupt key: the "*Break*" line, then the program's end.
[[noreturn]] void breakEntry(Console& con) {
    endLine(con);
    writeText(con, "*Break*");
    endLine(con);
    presentScreen(con);
    throw BreakRequested{};
}

}  // namespace

std::string readLine(Console& con) {
    Entry e{.con = con,
            .text = {},
            .pos = 0,
            .insert = false,
            .startRow = con.screen.row,
            .startColumn = con.screen.column};

    for (;;) {
        const Key key = readKey(con);
        switch (editOf(key)) {
            case Edit::type:
                if (!e.enterCharacter(key.code)) errorBeep(con);
                break;
            case Edit::finish: endLine(con); return e.text;
            case Edit::interrupt: breakEntry(con);
            case Edit::cursorLeft:
                e.insert = false;
                if (e.pos > 0) --e.pos;
                e.placeCursor();
                break;
            case Edit::cursorRight:
                e.insert = false;
                if (e.pos < e.length()) ++e.pos;
                e.placeCursor();
                break;
            case Edit::cursorToEnd:
                e.insert = false;
                e.pos = e.length();
                e.placeCursor();
                break;
            case Edit::eraseToEnd: {
                e.insert = false;
                const int oldLength = e.length();
                e.text.resize(e.pos);
                e.redraw(e.pos, oldLength);
                break;
            }
            case Edit::eraseAll: {
                e.insert = false;
                const int oldLength = e.length();
                e.text.clear();
                e.pos = 0;
                e.redraw(0, oldLength);
                break;
            }
            case Edit::backspace:
                if (e.pos > 0) {
                    --e.pos;
                    e.removeAt(e.pos);
                }
                break;
            case Edit::deleteHere:
                if (e.pos < e.length()) e.removeAt(e.pos);
                break;
            case Edit::toggleInsert: e.insert = !e.insert; break;
            case Edit::tab:
                if (!e.enterTab()) errorBeep(con);
                break;
            case Edit::refuseEndingInsert:
                e.insert = false;
                errorBeep(con);
                break;
            case Edit::refuse: errorBeep(con); break;
        }
    }
}

}  // namespace quendar
