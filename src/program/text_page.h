// The text page viewer: one page file on the screen in screenfuls with a
// pause between them, and on request on the printer in numbered pages.
#pragma once

#include "program/program.h"

namespace quendar {

// Shows the page file named by pageFileName (and prints it on request).
void showTextPage(Program& p);

}  // namespace quendar
