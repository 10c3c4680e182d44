// A fixture database written to a folder and read as the server reads it.
#pragma once

#include <memory>

#include "support/fixture_db.h"
#include "support/temp_dir.h"
#include "web/pages/loaded_database.h"

namespace quendar::web::testing {

struct LoadedFixture {
    explicit LoadedFixture(const quendar::testing::FixtureDatabase& fixture = quendar::testing::sampleFixture()) {
        fixture.writeTo(dir.path);
        db = loadDatabase(dir.path.string());
    }
    quendar::testing::TempDir dir;
    std::shared_ptr<const LoadedDatabase> db;
};

// The 820-finding database the build generates.
inline std::string fullDatabaseFolder() { return std::string(QUENDAR_BINARY_DIR) + "/full-db"; }

}  // namespace quendar::web::testing
