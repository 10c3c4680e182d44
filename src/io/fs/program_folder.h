// The folder the running program's own executable lies in, where the files
// installed with it are found.
#pragma once

#include <filesystem>
#include <optional>

namespace quendar {

// The folder of the executable this process runs (from /proc/self/exe);
// nothing where that cannot be read.
std::optional<std::filesystem::path> programFolder();

}  // namespace quendar
