// The quendar-db command line: the subcommands, their arguments, their
// messages and exit statuses.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace quendar::db {

constexpr int exitOk = 0;
constexpr int exitFailed = 1;
constexpr int exitUsage = 2;

// Runs one command line (without the program name); `in` is standard input
// for count. Returns the exit status.
int runTool(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace quendar::db
