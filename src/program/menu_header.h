// The two header lines of a menu-like screen.
#pragma once

#include <string_view>

#include "program/program.h"

namespace quendar {

// Cleared screen, titleText with the screen name at column 60, organisationName.
void drawMenuHeader(Program& p, std::string_view screenName);

}  // namespace quendar
