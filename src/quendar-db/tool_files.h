// The tool's file reads: whole files, streams, and the folder contents it
// builds and installs (folder_install.h puts a folder in place).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "io/file_descriptor.h"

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

// A file or a pipe opened to be read as a stream, as count reads its
// searches: a named pipe is waited on until a writer opens it, as any reader
// of a pipe waits, and what a writer wrote before it left is read. ToolError
// when it does not exist, is a folder, or is something else (a socket, a
// device).
FileDescriptor openStream(const std::filesystem::path& path);

// What keeps `path` from being a folder the tool can read ("no such folder",
// "a loop of symbolic links", "is not a folder", ...); empty when it is one.
std::string folderProblem(const std::filesystem::path& path);

// Folder contents: relative path ("DBFIND.DAT", "pages/HA.txt") to bytes.
using FolderFiles = std::map<std::string, std::string>;

}  // namespace quendar::db
