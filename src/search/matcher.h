// The search test: which findings of the in-memory index carry every
// required descriptor of a selection and none of the excluded ones.
#pragma once

#include <cstdint>
#include <span>

#include "database/database.h"

namespace quendar {

// Tests findings 1..totalFindings against the selection: a finding matches
// when it carries every required (positive) id and no excluded (negative)
// one; id 0 always passes, and a required id outside the catalogue matches
// nothing. Stores the first min(count, resultCapacity) matching finding
// numbers into results[1..] and returns the full count of matches.
// `selection` holds the ids of slots 1..n as selection[0..n-1].
int matchFindings(const FindingIndex& index, int totalFindings, std::span<const std::int16_t> selection,
                  std::int16_t* results, int resultCapacity, int descriptorCount = maxDescriptors);

}  // namespace quendar
