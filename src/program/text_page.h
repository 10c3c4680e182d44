// The text page viewer: one page file on the screen in screenfuls with a
// pause between them, and on request on the printer in numbered pages.
#pragma once

#include <string_view>

#include "program/program.h"

namespace quendar {

// Shows the page file `pageFileName`, and prints it when printMode asks for a copy.
void showTextPage(Program& p, std::string_view pageFileName);

// One page as the menus and Search Mode offer it: the print-copy question,
// then the page.
void showPage(Program& p, std::string_view pageFileName);

}  // namespace quendar
