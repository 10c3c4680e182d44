// A made-up database for tests and benchmarks: plausible findings with
// random descriptors, the same for the same seed on every machine.
#pragma once

#include <cstdint>

#include "quendar-db/source_model.h"

namespace quendar::db {

// `findings` findings (1 to 820), 30 references and every page; the
// references page is left to build (referencesPageMade).
DatabaseSource generateSource(std::uint32_t seed, int findings);

}  // namespace quendar::db
