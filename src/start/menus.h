// The three menus, the navigation between them, and the screen operations
// every menu-like screen shares.
#pragma once

#include <string_view>

#include "start/program_state.h"

namespace quendar {

enum class MenuScreen { MainMenu, InformationMenu, SearchMenu };

MenuScreen mainMenu(Program& p);
MenuScreen informationMenu(Program& p);
MenuScreen searchMenu(Program& p);
// From MainMenu on, runs the current menu and takes its result as the next, for ever.
[[noreturn]] void runMenus(Program& p);

// Cleared screen, titleText with the screen name at column 60, organisationName.
void drawMenuHeader(Program& p, std::string_view screenName);
// The prompt at column 10, then one typed line into menuAnswer.
void readMenuAnswer(Program& p, std::string_view prompt);
// Upper-cases a one-character menuAnswer "a"-"z"; anything else stays.
void upperCaseAnswer(Program& p);

}  // namespace quendar
