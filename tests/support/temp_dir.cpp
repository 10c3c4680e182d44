// Temporary folders and whole files for the tests.
#include "support/temp_dir.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quendar::testing {

TempDir::TempDir(std::filesystem::perms mode) {
    // mkdtemp overwrites the six X's in place, so it needs this writable string, which afterwards
    // holds the real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "quendar-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern;
    // Set separately because mkdtemp makes the folder for its owner alone, whatever mode was asked
    // for.
    std::filesystem::permissions(path, mode);
}

TempDir::~TempDir() {
    namespace fs = std::filesystem;
    // Errors are collected here instead of thrown, because an exception leaving a destructor would
    // end the test program.
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    // Folders inside that a test made read-only or unsearchable.
    for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // A separate code, so that one entry that fails does not stop the loop through ec. Links
        // are skipped because changing permissions follows them and could reach a folder outside.
        // A folder is opened up before the iterator steps into it.
        std::error_code ignored;
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path, ec);
}

void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + file.string());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace quendar::testing
