// The built-in table of 37 descriptors that fills the catalogue, and where
// a descriptor is recorded in the finding index.
#pragma once

#include <cstdint>
#include <optional>

#include "database/database.h"

namespace quendar {

// Fills rows 1 to descriptorCount from the built-in table; entries stay 0.
void buildCatalogue(DescriptorCatalogue& catalogue, int descriptorCount);

// Where a descriptor is recorded in a finding's index row.
struct DescriptorBit {
    int word;            // 0 to 2
    std::uint16_t mask;  // 1 to 8192
};

// The word and bit of descriptor d (1-descriptorCount), or nothing for an id
// outside the catalogue.
std::optional<DescriptorBit> descriptorBit(int d, int descriptorCount = maxDescriptors);

// True when finding f (1-totalFindings) carries descriptor d (1-37).
bool hasDescriptor(const FindingIndex& index, int f, int d, int descriptorCount = maxDescriptors);

}  // namespace quendar
