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

// The start-up steps: settings, console set-up, catalogue and the three
// index files (runProgram has them all read before the welcome screen).
void startProgram(Program& p);
void setUpConsole(Program& p);
void showWelcomeScreen(Program& p);
// Writes the fatal error report for `error` on the screen.
void writeFatalReport(Program& p, const FatalError& error);

}  // namespace quendar
