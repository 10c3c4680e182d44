// What every menu-like screen shares: its two header lines and the columns
// of its questions and items.
#pragma once

#include <string_view>

#include "program/program.h"

namespace quendar {

// A menu's question and prompt start at column 10, its items at column 15.
constexpr int menuPromptColumn = 10;
constexpr int menuItemColumn = 15;

// Cleared screen, titleText with the screen name at column 60, organisationName.
void drawMenuHeader(Program& p, std::string_view screenName);

}  // namespace quendar
