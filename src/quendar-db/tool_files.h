// The tool's file system work: reading whole files, and putting a finished
// folder in place so that a failed run never leaves half of one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace quendar::db {

// A failure the tool reports as its message and ends with a non-zero status.
struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The first bytes of a regular file and its whole size.
struct FileStart {
    std::string bytes;       // at most the number asked for
    std::uint64_t size = 0;  // of the whole file
};

// Reads at most `maxBytes` of a file; nothing when it does not exist.
// ToolError for a folder, for anything that is not a regular file (a pipe or
// a device is never waited on), and when the file cannot be read.
std::optional<FileStart> readFileStart(const std::filesystem::path& path, std::size_t maxBytes);

// The bytes of a file, as readFileStart; a file larger than `maxBytes` is a
// ToolError that says so.
std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::size_t maxBytes);

// Folder contents: relative path ("DBFIND.DAT", "pages/HA.txt") to bytes.
using FolderFiles = std::map<std::string, std::string>;

// Which entries of an existing folder make it one the tool may replace:
// called with each entry's path relative to the folder.
using OwnedEntry = std::function<bool(const std::filesystem::path& relative, bool isDirectory)>;

// Writes `files` into a new folder beside `dest` ("<dest>.tmp-XXXXXX") and
// then puts it in the place of `dest`. An existing `dest` is replaced only as
// a whole, and only when every entry in it is one `owned` accepts; otherwise
// ToolError and nothing is changed.
void installFolder(const std::filesystem::path& dest, const FolderFiles& files, const OwnedEntry& owned);

}  // namespace quendar::db
