// Every option of quendar-web, once: its name, the word for its value, what
// it does, its default and whether the settings file may name it. The
// help is made from this table, the command line is read by it, and the
// tests hold the manual page and the shipped settings file to it.
#pragma once

#include <span>
#include <string_view>

namespace quendar::web {

struct OptionRow {
    std::string_view name;      // the long option without its dashes
    std::string_view value;     // the word for its value; empty for a flag
    std::string_view help;      // what it does, in the help's words
    std::string_view fallback;  // its default as written on a command line; empty: none, or found at run time
    bool inFile = true;         // may be a line of the settings file
    bool repeats = false;       // may be given more than once (a list in the file)
};

// The rows in the order the help lists them.
std::span<const OptionRow> optionTable();

// The row of the option `name` (without dashes), or nothing.
const OptionRow* findOption(std::string_view name);

}  // namespace quendar::web
