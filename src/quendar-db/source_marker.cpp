// The marker of a source folder the tool wrote, read and written as JSON.
// The digest is FNV-1a of 64 bits: it is there to see an edit, not to stand
// against someone who means to deceive the tool about their own files.
#include "quendar-db/source_marker.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <optional>

#include "quendar-db/source_reader.h"
#include "quendar-db/source_writer.h"

namespace quendar::db {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t maxMarkerBytes = 1 << 20;  // a marker is a few hundred bytes

std::string digestOf(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// The files the marker lists: path to {"bytes", "fnv1a64"}; nothing when the
// folder has no marker of the tool's or it cannot be read.
std::optional<nlohmann::json> markedFiles(const fs::path& folder) {
    std::optional<std::string> bytes;
    try {
        bytes = readWholeFile(folder / sourceMarkerName, maxMarkerBytes);
    } catch (const ToolError&) {
        return std::nullopt;
    }
    if (!bytes) return std::nullopt;
    const nlohmann::json marker = nlohmann::json::parse(*bytes, nullptr, false);
    if (!marker.is_object() || !marker.contains("files") || !marker["files"].is_object()) return std::nullopt;
    return marker["files"];
}

// Whether a file is as the marker says the tool wrote it.
bool unchanged(const fs::path& file, const nlohmann::json& entry) {
    if (!entry.is_object() || !entry.contains("bytes") || !entry["bytes"].is_number_unsigned() ||
        !entry.contains("fnv1a64") || !entry["fnv1a64"].is_string())
        return false;
    const auto size = entry["bytes"].get<std::uint64_t>();
    if (size > maxSourceFileBytes) return false;
    try {
        const std::optional<FileStart> start = readFileStart(file, static_cast<std::size_t>(size));
        return start && start->size == size && digestOf(start->bytes) == entry["fnv1a64"].get<std::string>();
    } catch (const ToolError&) {
        return false;
    }
}

}  // namespace

// The marker lists every file but itself.
FolderFiles withSourceMarker(FolderFiles files, std::string_view command) {
    nlohmann::ordered_json listed = nlohmann::ordered_json::object();
    for (const auto& [relative, bytes] : files)
        listed[relative] = {{"bytes", bytes.size()}, {"fnv1a64", digestOf(bytes)}};
    const nlohmann::ordered_json marker = {
        {"written_by", "quendar-db " + std::string(command)},
        {"about", "quendar-db writes over this folder only while it holds just these files, as it wrote them"},
        {"files", std::move(listed)}};
    files[std::string(sourceMarkerName)] = marker.dump(2) + "\n";
    return files;
}

// Every entry judged; the first one that is not the tool's is named.
void checkSourceReplaceable(const fs::path& folder) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(folder, ec))) return;
    if (!fs::is_directory(folder, ec)) return;  // installFolder says what it is
    if (fs::is_empty(folder, ec) && !ec) return;
    const std::string refusal =
        "; the tool writes a source folder only where there is none, into an empty folder, "
        "or over one that it wrote; not replacing it";
    const std::optional<nlohmann::json> files = markedFiles(folder);
    if (!files)
        throw ToolError(folder.string() + ": holds files, and no " + std::string(sourceMarkerName) +
                        " says that the tool wrote them" + refusal);
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = it->path().lexically_relative(folder).generic_string();
        if (relative == sourceMarkerName) continue;
        const bool isDirectory = fs::is_directory(it->symlink_status());
        if (isDirectory && isSourceEntry(relative, true)) continue;
        if (isDirectory || !files->contains(relative))
            throw ToolError(folder.string() + ": holds \"" + relative + "\", which the tool did not write" + refusal);
        if (!unchanged(it->path(), (*files)[relative]))
            throw ToolError(folder.string() + ": \"" + relative + "\" was changed after the tool wrote it" + refusal);
    }
}

}  // namespace quendar::db
