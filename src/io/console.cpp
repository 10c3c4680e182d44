// Console operations over the screen model and its terminal.
#include "io/console.h"

#include "io/fatal.h"

namespace quendar {

void Console::putChar(std::uint8_t code, std::source_location) { screenPutChar(screen, code); }

// Showing is tied to line ends and the interval: a listing that ends lines faster than every 40 ms
// updates only the model in between.
void Console::lineEnd(std::source_location) {
    screenNewRow(screen);
    if (clock.now() - lastPresent >= presentInterval) presentScreen(*this);
}

void clearScreen(Console& con) { screenClear(con.screen); }

void moveCursor(Console& con, int row, int column, Here where) {
    // Positions count from 1, and the check comes first, so a refused move leaves the cursor where
    // it was.
    if (row < 1 || row > screenRows || column < 1 || column > screenColumns)
        fatalError(errc::illegalFunctionCall, where);
    screenMoveCursor(con.screen, row, column);
}

void setColours(Console& con, int foreground, int background, Here where) {
    // Both values are checked before either is stored, so a refused call never changes just one
    // colour.
    if (foreground < 0 || foreground > 31 || background < 0 || background > 15)
        fatalError(errc::illegalFunctionCall, where);
    con.screen.foreground = foreground;
    con.screen.background = background & 7;  // 8-15 show as 0-7
}

void setForeground(Console& con, int foreground, Here where) {
    if (foreground < 0 || foreground > 31) fatalError(errc::illegalFunctionCall, where);
    con.screen.foreground = foreground;
}

// Blanks the bottom row in the current colours. The cells are written directly, which leaves the
// cursor alone.
void hideKeyLabels(Console& con) {
    for (int c = 1; c <= screenColumns; ++c) {
        con.screen.cells[screenRows - 1][c - 1] = Cell{' ', currentAttribute(con.screen)};
    }
    // The direct cell writes bypass the screen functions, so the change is counted here.
    ++con.screen.generation;
}

void setWidth(Console& con, int columns, Here where) {
    if (columns != 40 && columns != 80) fatalError(errc::illegalFunctionCall, where);
    // Only 80 columns exist on this screen; a change of width clears it.
    screenClear(con.screen);
}

void selectTextMode(Console& con) { screenClear(con.screen); }

void bellLine(Console& con, Here where) {
    writeText(con, "\a", where);
    endLine(con, where);
}

// Nothing sounds here: the beep is a count in the model, which the terminal gets at the next
// presentScreen.
void errorBeep(Console& con) {
    ++con.screen.errorBeepCount;
    ++con.screen.generation;
}

void checkStopRequest(Console& con) {
    if (const int sig = con.terminal.stopRequest(); sig != 0) throw TerminateRequested{sig};
}

// The time is taken after the showing, so a slow terminal does not use up the interval that
// lineEnd measures.
void presentScreen(Console& con) {
    con.terminal.present(con.screen);
    con.lastPresent = con.clock.now();
}

std::string pollKey(Console& con) {
    // A break is answered ahead of buffered keys, and before the screen is shown.
    if (con.terminal.takeBreak()) return std::string(1, '\x03');
    presentScreen(con);
    const std::optional<Key> key = con.terminal.takeKey();
    if (!key) return {};
    if (key->code != 0) return std::string(1, static_cast<char>(key->code));
    // The leading zero byte makes the text two characters long, so callers can tell a scan code
    // from a character: scan code 72 comes back as "\0H".
    return std::string{'\0', static_cast<char>(key->scan)};
}

// The end of a wait is not taken as proof of a key: each round looks for a break, shows the screen
// and tries to take a key before waiting again.
Key readKey(Console& con) {
    for (;;) {
        if (con.terminal.takeBreak()) return charKey(3);
        presentScreen(con);
        if (std::optional<Key> key = con.terminal.takeKey()) return *key;
        con.terminal.waitForKey(Clock::TimePoint::max());
    }
}

// No key is taken and nothing is reported, so the caller must poll afterwards to learn which of
// the two ended the wait.
void waitForKeyUntil(Console& con, Clock::TimePoint deadline) {
    presentScreen(con);
    con.terminal.waitForKey(deadline);
}

void waitForAnyKey(Console& con) {
    // pollKey has just shown the screen; the terminal wait needs no second showing.
    while (pollKey(con).empty()) con.terminal.waitForKey(Clock::TimePoint::max());
}

void pauseFor(Console& con, Clock::Duration d) {
    presentScreen(con);
    // Fixed once, after the showing, so a sleep cut short by a signal resumes towards the same end
    // instead of starting the pause over.
    const Clock::TimePoint deadline = con.clock.now() + d;
    while (con.clock.now() < deadline) {
        // Asked before every sleep, so a stop signal that interrupts one ends the pause by
        // exception. With a zero or negative `d` the loop is not entered and no request is
        // checked.
        checkStopRequest(con);
        con.clock.sleepUntil(deadline);
    }
}

}  // namespace quendar
