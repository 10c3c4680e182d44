// The print-copy question and the three listings that may go to the printer.
#pragma once

#include "start/program_state.h"

namespace quendar {

// "Do you want to print a copy? (YES or [NO]) " and the answer into printMode.
void askPrintCopy(Program& p);
// Shows the page file named by pageFileName (and prints it on request).
void showTextPage(Program& p);
// The descriptor table ("Variable list" on the screen, "Descriptor List" printed).
void listDescriptors(Program& p);
// The findings of the last search with their citations.
void listFindings(Program& p);

}  // namespace quendar
