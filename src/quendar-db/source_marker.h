// The mark of a source folder that the tool wrote (dump, generate): a file
// that lists each file written with its size and digest. The tool replaces
// such a folder later only while it still holds just those files, unchanged,
// so that a source folder made or edited by hand is never written over.
#pragma once

#include <filesystem>
#include <string_view>

#include "quendar-db/tool_files.h"

namespace quendar::db {

// The marker's name in the folder.
inline constexpr std::string_view sourceMarkerName = ".quendar-db.json";

// `files` and their marker; `command` is the command that writes them.
FolderFiles withSourceMarker(FolderFiles files, std::string_view command);

// Returns when the tool may write a source folder at `folder`: nothing is
// there, or an empty folder, or one that holds only files the marker lists,
// each as the tool wrote it. Otherwise ToolError, which says why.
void checkSourceReplaceable(const std::filesystem::path& folder);

}  // namespace quendar::db
