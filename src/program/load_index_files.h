// Start-up's load of the three index files into the program: the database
// held in memory, the finding count and the descriptors' entry counts.
#pragma once

#include "program/program.h"

namespace quendar {

// Loads JSUM.BIN, JINT.BIN and REFYR.BIN into p.database; totalFindings and
// the descriptors' entries are set as soon as JSUM.BIN is in, before JINT.BIN
// is read. A file that cannot be loaded ends the program there.
void loadIndexFiles(Program& p);

// The descriptors' entry counts, as JSUM.BIN gives them.
void giveEntryCounts(DescriptorCatalogue& catalogue, const IndexFiles& database);

}  // namespace quendar
