// Flags set from outside the program's one flow: the Ctrl-Break key (SIGINT
// from outside), a request to stop (SIGTERM, SIGHUP) and a resized window.
// Signal handlers only set them; the program acts on them at safe points.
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
