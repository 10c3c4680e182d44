// Shared pieces of the quendar-db tests: a temporary folder, a small valid
// source database written into it, and running the tool's command line.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "quendar-db/cli.h"
#include "support/temp_dir.h"

namespace quendar::db::testing {

namespace fs = std::filesystem;

// A folder under the system's temporary folder, removed with everything in it.
using TempFolder = quendar::testing::TempDir;

inline void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every file under a folder, by relative path.
inline std::map<std::string, std::string> folderContents(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().lexically_relative(folder).generic_string()] = readFile(entry.path());
    return files;
}

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

inline ToolRun runDb(const std::vector<std::string>& args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    ToolRun run;
    run.status = runTool(args, in, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

inline const char* smallFindings =
    "# Two findings for the tests\n"
    "\n"
    "id: 0001\n"
    "ref: B\n"
    "page: 45\n"
    "descriptors: MATH, AGE 9, PERFORM\n"
    "text: Nine-year-olds answered most of the computation items correctly, and more of\n"
    "  them did so than in the earlier assessment.\n"
    "\n"
    "id: 02\n"
    "ref: a\n"
    "page:\n"
    "descriptors: reading, a13, 8, FEMALES\n"
    "text: Reading scores of \"older\" students rose; a \\ b, c.\n";

inline const char* smallReferences =
    "# letter year citation\n"
    "B 1979 Tolvane Survey Report 10-MA-01: Mathematics Results, Tolvane Survey Office, 1979.\n"
    "a 1981 Tolvane Survey Report 12-RE-02: Reading Results, Tolvane Survey Office, 1981.\n";

// The page sources build needs (HG is made from the references).
inline void writeSmallPages(const fs::path& src) {
    for (const char* name : {"HA", "HB", "HC", "HD", "HE", "HF", "HH", "HI", "HJ", "SB", "SD"})
        writeFile(src / "pages" / (std::string(name) + ".txt"),
                  std::string("Title of ") + name + "\nFirst shown line\nSecond line\n");
}

// A complete, valid source folder of two findings.
inline void writeSmallSource(const fs::path& src) {
    writeFile(src / "findings.txt", smallFindings);
    writeFile(src / "references.txt", smallReferences);
    writeSmallPages(src);
}

}  // namespace quendar::db::testing
