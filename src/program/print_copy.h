// The print-copy question asked before every output that may also be printed.
#pragma once

#include "program/program.h"

namespace quendar {

// "Do you want to print a copy? (YES or [NO]) " and the answer into printMode.
void askPrintCopy(Program& p);

}  // namespace quendar
