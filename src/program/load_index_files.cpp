#include "program/load_index_files.h"

#include "database/index_files.h"

namespace quendar {

// Sets the finding count and the descriptors' entry counts once JSUM.BIN is in.
void loadIndexFiles(Program& p) {
    loadIndexFiles(p.files, p.database, [&p](std::string_view name) {
        if (name != indexFileNames[0]) return;
        p.state.totalFindings = p.database.totalFindings;
        for (int d = 1; d <= maxDescriptors; ++d) p.catalogue[d].entries = p.database.summary[d];
    });
}

}  // namespace quendar
