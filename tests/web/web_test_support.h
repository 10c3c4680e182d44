// For the gateway's unit tests: the command line parsed as quendar-web
// gets it, and a file's whole text, which several tests read the same way.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "web/options/web_options.h"

namespace quendar::web {

// `args` parsed as the command line of quendar-web, its name put first.
inline ParsedCommandLine parse(std::vector<std::string> args) {
    args.insert(args.begin(), "quendar-web");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    return parseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// The text of the file at `path`; "" when it cannot be read.
inline std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace quendar::web
