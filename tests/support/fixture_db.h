// Small databases written by the tests into a temporary folder: the three
// memory-image index files, DBFIND.DAT and the text page files.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "database/memory_image.h"
#include "support/temp_dir.h"

namespace quendar::testing {

struct FixtureFinding {
    std::string id = "0001";
    char ref = 'A';
    std::string page;
    std::vector<int> descriptors;  // ids 1-37 the finding carries
    std::string text;
};

struct FixtureDatabase {
    std::vector<FixtureFinding> findings;
    std::array<std::int16_t, 30> years{};
    // Page file name (e.g. "@HA.OVL") -> its bytes as stored.
    std::map<std::string, std::string> pages;
    // When set, JSUM.BIN word 0 says this instead of the number of findings.
    int totalOverride = -1;

    void writeTo(const std::filesystem::path& dir) const;
};

// A memory-image file of words, as the database tool writes it.
using quendar::memoryImage;
// The three words of a finding's index row.
std::array<std::int16_t, 3> indexRow(const std::vector<int>& descriptors);
// A DBFIND.DAT record of 256 bytes.
std::string findingRecord(const FixtureFinding& f);
// Lines joined with CR LF, closed by CR LF and a Ctrl-Z.
std::string pageFile(const std::vector<std::string>& lines);

// Twelve findings with known descriptors, years for every letter and a
// short page for every page file.
FixtureDatabase sampleFixture();

}  // namespace quendar::testing
