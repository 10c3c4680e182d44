// The help of quendar-db and of each of its commands, in plain words: what
// it does, its usage line with the tool's name, and each option once.
#pragma once

#include <string_view>

namespace quendar::db {

// The tool's help: the commands, each once, and the options of the tool.
std::string_view toolHelp();

// A command's own help, beginning with its usage line; empty for a name
// that is no command.
std::string_view commandHelp(std::string_view command);

}  // namespace quendar::db
