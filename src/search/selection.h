// Editing the selection: the questions of Search Mode's "S", "A" and "D".
#pragma once

#include "program/program.h"

namespace quendar {

void includeDescriptors(Program& p);
void dropDescriptors(Program& p);

}  // namespace quendar
