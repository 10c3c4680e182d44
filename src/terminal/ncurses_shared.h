// What the two halves of the ncurses terminal share: its drawing, start
// and end (ncurses_terminal.cpp) and its keys (ncurses_keys.cpp). Terminfo
// strings, the request for keys with their modifiers, and the look at the
// signals' flags that both make before they use the terminal.
#pragma once

#include "terminal/ncurses_terminal.h"

namespace quendar::ncurses {

// A terminfo string, or nullptr when the terminal has none.
const char* capability(const char* name);

// Writes a string to the terminal at once, beside curses' own output.
void sendNow(const char* s);

// Asked with the first string, a terminal of the xterm family reports each
// key pressed with modifiers as "Esc [ 27 ; m ; c ~" (the decoder's
// decodeReportedKey), so that Alt with a letter is one key, told apart from
// Esc typed right before the letter; the second puts its usual keys back.
// Only terminals that name themselves so (tmux passes for one) are asked: a
// terminal that does not know the request might take it for colours.
inline constexpr const char* reportModifiers = "\033[>4;2m";
inline constexpr const char* plainKeys = "\033[>4m";
bool knowsModifierReports();

// Notes the bytes typed before the program took the terminal that are still
// to be read; `crBecameLf` says whether the terminal's modes then turned
// Enter into a line feed (see NcursesTerminal::typedAheadBytes).
void noteTypedAhead(NcursesTerminal& t, bool crBecameLf);

// Acts on the flags the signal handlers set (a stop, a continue, a new
// window size) and repaints when the terminal's contents are in doubt.
void serviceSignals(NcursesTerminal& t);

}  // namespace quendar::ncurses
