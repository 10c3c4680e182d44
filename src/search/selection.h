// Editing the selection, the questions of Search Mode's "S", "A" and "D":
// asking for descriptor terms and merging the ids they name into the
// selection (a new search, an addition) or taking them out of it (dropping).
#pragma once

#include "program/program.h"

namespace quendar {

void includeDescriptors(Program& p);
void dropDescriptors(Program& p);

}  // namespace quendar
