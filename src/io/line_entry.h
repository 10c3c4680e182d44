// The line entry through which every answer is typed.
#pragma once

#include <string>

#include "io/console.h"

namespace quendar {

constexpr int maxLineLength = 255;

// Reads one edited line at the cursor, echoing it, and returns it whole when
// Enter ends it (the cursor then goes to column 1 of the next row). The
// interrupt key (Ctrl-C, or a Ctrl-Break remembered from earlier) writes a
// line end, "*Break*" and a line end, and throws BreakRequested.
std::string readLine(Console& con);

}  // namespace quendar
