// The two listings of the database that may go to the printer.
#pragma once

#include "program/program.h"

namespace quendar {

// The descriptor table ("Variable list" on the screen, "Descriptor List" printed).
void listDescriptors(Program& p);
// The findings of the last search with their citations.
void listFindings(Program& p);

}  // namespace quendar
