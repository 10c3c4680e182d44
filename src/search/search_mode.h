// Search Mode: the screen on which a search is built, evaluated and listed.
#pragma once

#include "program/program.h"

namespace quendar {

void searchMode(Program& p);
void drawSearchModeScreen(Program& p);
void evaluateSearch(Program& p);

}  // namespace quendar
