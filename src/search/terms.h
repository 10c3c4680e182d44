// Turning a typed line of descriptor terms into signed descriptor ids: the
// line is cut at commas, and each term is read as an id number or matched
// against the catalogue's texts.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "database/database.h"

namespace quendar {

constexpr int maxTerms = 20;

// The value of the number at the start of a term, rounded to a whole number
// (halves away from zero); 0 when the term has no number. Values of any size
// come back (as a double, possibly infinite); nothing overflows.
double readNumber(std::string_view term);

// The distinct signed ids the line names, in the order of its terms (at most 20).
std::vector<std::int16_t> parseDescriptorTerms(const DescriptorCatalogue& catalogue, int descriptorCount,
                                               std::string_view line);

}  // namespace quendar
