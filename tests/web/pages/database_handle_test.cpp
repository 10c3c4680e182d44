// The database read at start, and read again when another is put in its
// place, while a request holding the old one keeps it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "pages_fixture.h"
#include "results/data_files.h"
#include "web/pages/database_handle.h"

namespace quendar::web {
namespace {

namespace fs = std::filesystem;
using quendar::testing::FixtureDatabase;
using quendar::testing::sampleFixture;
using quendar::testing::TempDir;

// Exchanges two folders in one step, as quendar-db build puts a database in place.
void exchange(const fs::path& a, const fs::path& b) {
    // RENAME_EXCHANGE swaps the two names atomically, so there is no moment at which the live path
    // is missing. Calling it again with the same paths undoes the swap.
    ASSERT_EQ(::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE), 0) << std::strerror(errno);
}

TEST(DatabaseHandle, AnExchangedFolderIsReadAtTheNextRequestAndTheOldOneLivesOn) {
    TempDir root;
    const fs::path live = root.path / "db", fresh = root.path / "next";
    fs::create_directory(live);
    fs::create_directory(fresh);
    sampleFixture().writeTo(live);
    FixtureDatabase fewer = sampleFixture();
    // Five findings against the sample's twelve let the totals below tell which database was read.
    fewer.findings.resize(5);
    fewer.writeTo(fresh);
    DatabaseHandle handle(live.string(), loadDatabase(live.string()));
    // This stands for a request under way: it holds its pointer across the exchange.
    const auto inFlight = handle.current();
    ASSERT_TRUE(inFlight);
    EXPECT_EQ(inFlight->index.totalFindings, 12);
    // Compares pointers, not contents, so a second load of the same data would fail.
    EXPECT_EQ(handle.current(), inFlight) << "the same folder is not read again";
    exchange(fresh, live);
    const auto next = handle.current();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->index.totalFindings, 5);
    EXPECT_EQ(inFlight->index.totalFindings, 12) << "a request holding the old one finishes with it";
    EXPECT_EQ(inFlight->records.size(), 12u);
}

// Takes the live path through its states in order: a database, an empty folder, the database
// again, no folder, an empty folder, and a database written into that folder. Each step depends on
// where the one before left the folders.
TEST(DatabaseHandle, AFolderThatIsNoDatabaseIsUnavailableUntilADatabaseReturns) {
    TempDir root;
    const fs::path live = root.path / "db", broken = root.path / "broken";
    fs::create_directory(live);
    sampleFixture().writeTo(live);
    fs::create_directory(broken);
    DatabaseHandle handle(live.string(), loadDatabase(live.string()));
    exchange(broken, live);
    EXPECT_FALSE(handle.current());
    // The problem names the file that could not be read, so it can be told from other failures.
    EXPECT_NE(handle.problem().find("JSUM.BIN"), std::string::npos) << handle.problem();
    // Swapped back, "broken" is the empty folder again, which the later rename relies on.
    exchange(broken, live);
    ASSERT_TRUE(handle.current());
    fs::rename(live, root.path / "gone");
    EXPECT_FALSE(handle.current());
    // A folder that is no database, made one where it stands.
    fs::rename(broken, live);
    EXPECT_FALSE(handle.current());
    EXPECT_FALSE(handle.current()) << "asked again, the same folder";
    // The folder stays the same one and only its contents change, so the handle has to notice
    // files that appear in a folder it has already refused.
    sampleFixture().writeTo(live);
    ASSERT_TRUE(handle.current());
    EXPECT_EQ(handle.current()->index.totalFindings, 12);
}

TEST(LoadDatabase, AFolderThatIsNoDatabaseIsRefusedWithTheLoadersMessage) {
    TempDir root;
    EXPECT_THROW(loadDatabase((root.path / "missing").string()), DataError);
    try {
        // This folder exists but holds no database, unlike the missing one above, so the message
        // must come from looking for the first data file.
        loadDatabase(std::string(QUENDAR_SOURCE_DIR) + "/src");
        FAIL() << "a source folder was read as a database";
    } catch (const DataError& e) {
        EXPECT_NE(std::string(e.what()).find("JSUM.BIN: File not found"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace quendar::web
