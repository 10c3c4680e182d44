// The program's entry: start-up, the welcome screen, the menus, and the one
// place where the program's ends (the fatal report, "*Break*", a stop
// request) are handled.
#pragma once

#include <optional>

#include "io/fatal.h"
#include "program/program.h"

namespace quendar {

// Start-up, then the menus; leaves only by an exception (FatalError,
// BreakRequested, TerminateRequested).
[[noreturn]] void runProgram(Program& p);

// runProgram with its ends handled: the fatal report written, every file
// closed, the printer closed. Returns the exit status (0 after "*Break*").
// The caller gives the terminal back.
// The error of a fatal report also goes to `reported`, when given.
int runSession(Program& p, std::optional<FatalError>* reported = nullptr);

// The settings, fixed when the program is built, and the selection and
// result as a run starts with them.
void giveSettings(ProgramState& s);

// Start-up, the first part of runProgram: settings, console set-up, the
// catalogue and the three index files, all before the welcome screen.
void startProgram(Program& p);
void setUpConsole(Program& p);
// The welcome screen written and shown: what follows start-up.
void showWelcomeScreen(Program& p);
// The wait at the welcome screen that follows start-up: until a key comes
// (taken and discarded) or the wait's length has passed.
void waitAtWelcomeScreen(Program& p);
// Writes the fatal error report for `error` on the screen.
void writeFatalReport(Program& p, const FatalError& error);

}  // namespace quendar
