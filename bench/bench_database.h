// The 820-finding database the in-process benchmarks work on: a finding
// index with a realistic spread of descriptors, and the same database
// written out as the program's files.
#pragma once

#include <cstdint>
#include <vector>

#include "database/database.h"
#include "support/fixture_db.h"

namespace quendar::bench {

constexpr int benchFindings = maxFindings;  // a full index, 820 findings

// The descriptors each finding carries (ids 1-37), the same on every run.
std::vector<std::vector<int>> benchDescriptors();
// The full finding index built from benchDescriptors().
FindingIndex benchIndex();
// The database as files: index files, DBFIND.DAT with 246-character texts.
testing::FixtureDatabase benchDatabase();
// A selection of `slots` ids, all required or all excluded, chosen so that a
// fair share of the findings pass the first tests.
std::vector<std::int16_t> benchSelection(int slots, bool excluded);

}  // namespace quendar::bench
