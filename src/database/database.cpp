/*
 * Finds a reference letter's year by arithmetic on its ASCII code.
 */
#include "database/database.h"

namespace quendar {

std::optional<std::int16_t> referenceYear(const ReferenceYears& years, unsigned char c) {
    if (c >= 'A' && c <= 'Z') return years.years[c - 65];
    // 'a' is 97, so it lands on entry 26, right after 'Z' at 25.
    if (c >= 'a' && c <= 'd') return years.years[c - 71];
    return std::nullopt;
}

}  // namespace quendar
