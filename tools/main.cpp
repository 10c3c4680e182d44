// quendar-db's entry: hands the command line to runTool.
#include <iostream>
#include <string>
#include <vector>

#include "cli.h"

// Runs the tool on the command line's arguments.
int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return quendar::db::runTool(args, std::cin, std::cout, std::cerr);
}
