// Reading the settings file with a bound on its size and a check of every line.
#include "web/options/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "io/file_descriptor.h"
#include "web/options/option_table.h"

namespace quendar::web {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool nameCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'; }

// What is wrong with one line; empty when it is a comment, blank or a setting.
std::string lineFault(std::string_view line) {
    line = trimmed(line);
    if (line.empty() || line.front() == '#') return {};
    if (line.find('\0') != std::string_view::npos) return "not a setting (a NUL byte)";
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return "not a setting: give \"name = value\"";
    const std::string_view name = trimmed(line.substr(0, equals));
    if (name.empty()) return "not a setting: give \"name = value\"";
    for (char c : name)
        if (!nameCharacter(c)) return "not a setting: give \"name = value\"";
    const OptionRow* row = findOption(name);
    if (!row || !row->inFile) return "unknown setting \"" + std::string(name) + "\"";
    if (trimmed(line.substr(equals + 1)).empty()) return "\"" + std::string(name) + "\" has no value";
    return {};
}

}  // namespace

SettingsFile readSettings(std::string_view path, std::string_view text) {
    SettingsFile read;
    std::size_t number = 0;
    for (std::string_view rest = text; !rest.empty();) {
        const auto end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        ++number;
        if (const std::string fault = lineFault(line); !fault.empty()) {
            read.error = std::string(path) + ":" + std::to_string(number) + ": " + fault;
            return read;
        }
    }
    // Every line is a setting of a known name: the option library takes the
    // values apart (quotes, lists).
    std::istringstream stream{std::string(text)};
    for (const CLI::ConfigItem& item : CLI::ConfigBase().from_config(stream)) {
        for (const std::string& value : item.inputs) {
            read.arguments.push_back("--" + item.name + "=" + value);
            read.names.push_back(item.name);
        }
    }
    return read;
}

SettingsFile readSettingsFile(const std::string& path) {
    SettingsFile failed;
    // Without waiting: a pipe would hold the start for ever.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) {
        failed.error = path + ": " + std::strerror(errno);
        return failed;
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        failed.error = path + ": " + std::strerror(errno);
        return failed;
    }
    if (!S_ISREG(status.st_mode)) {
        failed.error = path + ": not a regular file";
        return failed;
    }
    const std::string tooLarge = path + ": larger than " + std::to_string(settingsFileLimit / 1024) + " KiB";
    if (static_cast<unsigned long long>(status.st_size) > settingsFileLimit) {
        failed.error = tooLarge;
        return failed;
    }
    // One byte more than the limit: a file that grew since is refused too.
    std::string text(settingsFileLimit + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(file.get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failed.error = path + ": " + std::strerror(errno);
            return failed;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > settingsFileLimit) {
        failed.error = tooLarge;
        return failed;
    }
    text.resize(got);
    return readSettings(path, text);
}

}  // namespace quendar::web
