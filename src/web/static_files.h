// The files the page is made of. Only the paths in this table are served,
// each from a fixed file: no part of a request ever becomes a path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quendar::web {

struct StaticFile {
    std::string path;         // the file on disk
    std::string contentType;
};

// The file for a request target's path (query already cut off), or nothing.
std::optional<StaticFile> staticFileFor(std::string_view target, const std::string& webRoot,
                                        const std::string& fontFile);

// Reads a whole file; nothing when it cannot be read.
std::optional<std::string> readWholeFile(const std::string& path);

}  // namespace quendar::web
