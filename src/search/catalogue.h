// The built-in table of 37 descriptors that fills the catalogue.
#pragma once

#include "database/database.h"

namespace quendar {

// Fills rows 1 to descriptorCount from the built-in table; entries stay 0.
void buildCatalogue(DescriptorCatalogue& catalogue, int descriptorCount);

}  // namespace quendar
