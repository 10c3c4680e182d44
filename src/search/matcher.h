// The search test over the in-memory finding index.
#pragma once

#include <cstdint>
#include <span>

#include "search/catalogue.h"

namespace quendar {

// Tests every finding 1..totalFindings against the selection (slots tested
// from the last down, stopping at the first that fails), stores the first
// min(count, resultCapacity) matching finding numbers into results[1..] and
// returns the full count of matches. `selection` holds the ids of slots 1..n
// as selection[0..n-1].
int matchFindings(const FindingIndex& index, int totalFindings, std::span<const std::int16_t> selection,
                  std::int16_t* results, int resultCapacity, int descriptorCount = maxDescriptors);

}  // namespace quendar
