// The Console: the screen model seen as an output stream, the start-up
// settings, cursor and colour control, the key poll, and the bell and error
// beep. It presents the model to its Terminal whenever the program is about
// to wait, so that what was written is visible before time passes.
#pragma once

#include <optional>
#include <string>

#include "io/clock.h"
#include "io/item_rules.h"
#include "io/screen.h"
#include "io/terminal.h"

namespace quendar {

struct Console final : OutputStream {
    Console(Terminal& display, Clock& time) : terminal(display), clock(time), lastPresent(time.now()) {}
    Screen screen;
    Terminal& terminal;
    Clock& clock;
    // When the model was last shown. Output that runs on without waiting
    // (a continuous listing) is shown again at line ends once this is
    // older than presentInterval, so the screen never freezes. Counted from
    // the start, so that the first screen goes out whole at its first wait
    // rather than once from its first line and again for the rest.
    Clock::TimePoint lastPresent;
    static constexpr Clock::Duration presentInterval = std::chrono::milliseconds(40);

    int currentColumn() const override { return screen.column; }
    void putChar(std::uint8_t code, std::source_location where) override;
    void lineEnd(std::source_location where) override;
};

void clearScreen(Console& con);
void moveCursor(Console& con, int row, int column, Here where = Here::current());
void setColours(Console& con, int foreground, int background, Here where = Here::current());
void setForeground(Console& con, int foreground, Here where = Here::current());
// The start-up settings.
void hideKeyLabels(Console& con);
void setWidth(Console& con, int columns, Here where = Here::current());
void selectTextMode(Console& con);

// The bell as the program sounds it: character 7 as a line of its own.
void bellLine(Console& con, Here where = Here::current());
// The two-tone error beep of the line entry.
void errorBeep(Console& con);

// Returns at once: "" when no key waits, one character for a key with a
// character code, "\0" + scan code for one without. A remembered Ctrl-Break
// comes back as "\x03".
std::string pollKey(Console& con);
// The next key, waiting as long as it takes (the line entry's read). A
// remembered Ctrl-Break comes back as code 3.
Key readKey(Console& con);
// Waits until a key is waiting or the deadline has passed.
void waitForKeyUntil(Console& con, Clock::TimePoint deadline);
// Waits for any key ("press any key"), using no processor time meanwhile;
// the key is taken and not shown.
void waitForAnyKey(Console& con);
// Pauses for `d` on the console's clock; keys typed meanwhile stay buffered.
void pauseFor(Console& con, Clock::Duration d);
// Raises TerminateRequested when the program has been told to stop; long
// operations that do not wait for keys ask it as they go.
void checkStopRequest(Console& con);
// Shows the model on the terminal now.
void presentScreen(Console& con);

}  // namespace quendar
