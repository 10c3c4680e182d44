// The real terminal's flags for what comes from outside the program's one
// flow: an interrupt (SIGINT from outside, taken as a Ctrl-Break) and a
// request to stop (SIGTERM, SIGHUP, a closed terminal). Signal handlers only
// set them; the terminal reports them to the console at its safe points.
#pragma once

namespace quendar {

// The remembered Ctrl-Break: set at any moment, taken by the next key read.
void setPendingBreak();
bool takePendingBreak();
bool breakPending();

// A stop request, with the signal that asked for it (0 when none).
void setTerminateRequest(int signal);
int terminateRequest();

}  // namespace quendar
