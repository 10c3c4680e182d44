// Editing the selection: the questions of Search Mode's "S", "A" and "D".
#pragma once

#include "start/program_state.h"

namespace quendar {

void includeDescriptors(Program& p);
void dropDescriptors(Program& p);

}  // namespace quendar
