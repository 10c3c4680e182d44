// The tool's file system work: reading whole files, and putting a finished
// folder in place so that the destination always names a whole one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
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

// Which entries of an existing folder make it one the tool may replace:
// called with each entry's path relative to the folder.
using OwnedEntry = std::function<bool(const std::filesystem::path& relative, bool isDirectory)>;

// Called before each step of installFolder that changes the file system,
// with the step's name; a test stops the run there to see what it leaves.
using InstallStep = std::function<void(std::string_view step)>;

// Writes `files` into a new folder beside `dest` ("<dest>.tmp-XXXXXX"),
// syncs it, and exchanges it with `dest` in one step, so that at every
// instant `dest` names the old folder or the new one, each whole. An existing
// `dest` is replaced only when every entry in it is one `owned` accepts;
// otherwise ToolError and nothing is changed. Folders that an earlier run
// left beside `dest` (killed before it could remove them) are removed first,
// when they are plainly the tool's own: named "<dest>.tmp-XXXXXX" or
// "<dest>.old-XXXXXX", real folders of this user that no running tool holds,
// with nothing in them that `owned` does not accept.
void installFolder(const std::filesystem::path& dest, const FolderFiles& files, const OwnedEntry& owned,
                   const InstallStep& step = {});

}  // namespace quendar::db
