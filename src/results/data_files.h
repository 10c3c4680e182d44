// Reading the files of a database folder without waiting on anything that
// is not a regular file, and the one error type of every read that fails.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace quendar {

// A file or folder of a database that could not be read as one: its message
// names the path and what was wrong.
struct DataError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The first bytes of a regular file and its whole size.
struct FileStart {
    std::string bytes;       // at most the number asked for
    std::uint64_t size = 0;  // of the whole file
};

// Reads at most `maxBytes` of a file; nothing when it does not exist.
// DataError for a folder, for anything that is not a regular file (a pipe or
// a device is never waited on), and when the file cannot be read.
std::optional<FileStart> readFileStart(const std::filesystem::path& path, std::size_t maxBytes);

// What keeps `path` from being a folder that can be read ("no such folder",
// "a loop of symbolic links", "is not a folder", ...); empty when it is one.
std::string folderProblem(const std::filesystem::path& path);

}  // namespace quendar
