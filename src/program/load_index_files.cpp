#include "program/load_index_files.h"

#include "database/index_files.h"

namespace quendar {

void giveEntryCounts(DescriptorCatalogue& catalogue, const IndexFiles& database) {
    for (int d = 1; d <= maxDescriptors; ++d) catalogue[d].entries = database.summary[d];
}

// Sets the finding count and the descriptors' entry counts once JSUM.BIN is in.
void loadIndexFiles(Program& p) {
    loadIndexFiles(p.files, p.database, [&p](std::string_view name) {
        if (name != indexFileNames[0]) return;
        p.state.totalFindings = p.database.totalFindings;
        giveEntryCounts(p.catalogue, p.database);
    });
}

}  // namespace quendar
