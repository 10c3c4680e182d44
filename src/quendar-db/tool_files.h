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
#include "results/data_files.h"

namespace quendar::db {

// A failure the tool reports as its message and ends with a non-zero status.
using ToolError = DataError;

// The bytes of a file, as readFileStart; a file larger than `maxBytes` is a
// ToolError that says so.
std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::size_t maxBytes);

// A file or a pipe opened to be read as a stream, as count reads its
// searches: a named pipe is waited on until a writer opens it, as any reader
// of a pipe waits, and what a writer wrote before it left is read. ToolError
// when it does not exist, is a folder, or is something else (a socket, a
// device).
FileDescriptor openStream(const std::filesystem::path& path);

// Folder contents: relative path ("DBFIND.DAT", "pages/HA.txt") to bytes.
using FolderFiles = std::map<std::string, std::string>;

}  // namespace quendar::db
