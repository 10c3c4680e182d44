// The references page @HG.OVL as made from references.txt, and the way back
// from such a page to the citations.
#pragma once

#include <optional>
#include <vector>

#include "source_model.h"

namespace quendar::db {

// The lines of @HG.OVL for these references, in letter order (A-Z, a-d).
PageLines makeReferencesPage(const std::vector<SourceReference>& references);

// The references of a page that makeReferencesPage made; nothing when the
// page is not of that form.
std::optional<std::vector<SourceReference>> readReferencesPage(const PageLines& page);

}  // namespace quendar::db
