// The print-copy question asked before every output that may also be printed.
#include "io/line_entry.h"
#include "listing/listings.h"

namespace quendar {

namespace {

// Only the first character of the answer counts; every answer is accepted.
PrintMode printModeFor(const std::string& answer) {
    if (answer.empty()) return PrintMode::None;
    switch (answer.front()) {
        case 'c':
        case 'C':
            return PrintMode::Continuous;
        case 'y':
        case 'Y':
            return PrintMode::Copy;
        default:
            return PrintMode::None;
    }
}

}  // namespace

// Asks whether a printed copy is wanted and keeps the answer in printMode.
void askPrintCopy(Program& p) {
    writeText(p.console, "Do you want to print a copy? (YES or [NO]) ");
    p.state.printMode = printModeFor(readLine(p.console));
}

}  // namespace quendar
