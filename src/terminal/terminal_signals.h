// The process's signals while the real terminal is driven. The flag signals
// (an interrupt from outside, stop requests, a new window size, stop and
// continue) only set flags and wake the terminal's waiting poll through a
// pipe; every other signal that would end the process (a crash, SIGQUIT,
// the user signals, alarms and limits, the real-time signals) gives the
// terminal back before it takes its course, unless it was ignored at start.
// Signals reach the whole process, so this state is the process's.
#pragma once

namespace quendar::terminal_signals {

// Remembers the terminal modes of `ttyFd` and the flag signals' actions in
// place before the terminal is taken (before curses puts in handlers of its
// own); the other signals' actions are taken by install().
void rememberStart(int ttyFd);
// Puts the terminal modes found at start back, when they were known.
void putBackStartModes(int ttyFd);
// Adds a terminfo string to what an ending signal writes to give the screen back.
void addCrashReset(const char* s);

// Puts the handlers in place of whatever is there, remembering what that was.
void install();
// Puts back the actions found at start.
void uninstall();
// Opens the wake pipe, unless it is open. Until then a signal only sets its
// flag, so a wait opens it before it looks at the flags.
void openWakePipe();
// Closes the wake pipe.
void closeWakePipe();

// The end of the wake pipe a poll waits on (-1 when there is none).
int wakeDescriptor();
// Empties the wake pipe, so that the next poll blocks again.
void drainWakePipe();

// Each tells whether its signal came since it was last asked, and forgets it.
bool takeResize();
bool takeStop();
bool takeContinue();
// Records a new window size seen other than by signal (after a stop).
void noteResize();

}  // namespace quendar::terminal_signals
