// The settings file of --config. It must be a regular file of at most
// `settingsFileLimit` bytes, opened without waiting (a pipe or a device is
// refused, never read), and every line a comment ("#"), blank, or
// "name = value" with the name of an option the file may set. Anything else
// is an error naming the file and the line: a misspelt name would otherwise
// drop a limit without a word.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quendar::web {

inline constexpr std::size_t settingsFileLimit = 64 * 1024;

struct SettingsFile {
    std::vector<std::string> arguments;  // each setting as "--name=value", a list's elements one each
    std::vector<std::string> names;      // the option each argument is of, in the same order
    std::string error;                   // "FILE:LINE: what is wrong", or "FILE: ..."; empty when read
};

// Checks and reads the settings in `text`, the contents of `path`.
SettingsFile readSettings(std::string_view path, std::string_view text);

// Opens, checks and reads the file `path`.
SettingsFile readSettingsFile(const std::string& path);

}  // namespace quendar::web
