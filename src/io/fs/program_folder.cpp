// The program's folder, read from the link the kernel keeps for it.
#include "io/fs/program_folder.h"

#include <system_error>

namespace quendar {

std::optional<std::filesystem::path> programFolder() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || !self.is_absolute()) return std::nullopt;
    return self.parent_path();
}

}  // namespace quendar
