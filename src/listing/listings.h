// The print-copy question and the three listings that may go to the printer.
#pragma once

#include <string_view>

#include "start/program_state.h"

namespace quendar {

// True for an answer at a listing's pause that stops the listing: one that
// begins with "S" or "s".
inline bool stopsListing(std::string_view answer) {
    return !answer.empty() && (answer.front() == 'S' || answer.front() == 's');
}

// "Do you want to print a copy? (YES or [NO]) " and the answer into printMode.
void askPrintCopy(Program& p);
// Shows the page file named by pageFileName (and prints it on request).
void showTextPage(Program& p);
// The descriptor table ("Variable list" on the screen, "Descriptor List" printed).
void listDescriptors(Program& p);
// The findings of the last search with their citations.
void listFindings(Program& p);

}  // namespace quendar
