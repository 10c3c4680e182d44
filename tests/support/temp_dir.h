// Temporary folders and whole files for the tests.
#pragma once

#include <filesystem>
#include <string>

namespace quendar::testing {

// A folder of the test's own under the system's temporary folder, made with
// `mode` (only its owner's by default; a test whose programs run as another
// user makes it reachable), and removed again with everything in it when
// the object goes, also when the test took permissions away.
struct TempDir {
    explicit TempDir(std::filesystem::perms mode = std::filesystem::perms::owner_all);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path path;
};

void writeFile(const std::filesystem::path& file, const std::string& bytes);
std::string readFile(const std::filesystem::path& file);

}  // namespace quendar::testing
