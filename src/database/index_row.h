// Where a descriptor is recorded in a finding's row of the finding index
// (JINT.BIN): three words a finding, 14 descriptor bits a word.
#pragma once

#include <cstdint>
#include <optional>

#include "database/database.h"

namespace quendar {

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
