// Temporary folders and whole files for the tests.
#pragma once

#include <filesystem>
#include <string>

namespace quendar::testing {

// A folder that is removed again when the object goes.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path path;
};

void writeFile(const std::filesystem::path& file, const std::string& bytes);
std::string readFile(const std::filesystem::path& file);

}  // namespace quendar::testing
