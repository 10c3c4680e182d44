#include "program/print_copy.h"

#include "io/line_entry.h"

namespace quendar {

namespace {

// Only the first character of the answer counts; every answer is accepted.
PrintMode printModeFor(const std::string& answer) {
    if (answer.empty()) return PrintMode::None;
    switch (answer.front()) {
        case 'c':
        case 'C': return PrintMode::Continuous;
        case 'y':
        case 'Y': return PrintMode::Copy;
        default: return PrintMode::None;
    }
}

}  // namespace

void askPrintCopy(Program& p) {
    writeText(p.console, "Do you want to print a copy? (YES or [NO]) ");
    p.state.printMode = printModeFor(readLine(p.console));
}

}  // namespace quendar
