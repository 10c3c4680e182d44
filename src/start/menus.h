// The three menus and the navigation between them.
#pragma once

#include "program/program.h"

namespace quendar {

enum class MenuScreen { MainMenu, InformationMenu, SearchMenu };

MenuScreen mainMenu(Program& p);
MenuScreen informationMenu(Program& p);
MenuScreen searchMenu(Program& p);
// From MainMenu on, runs the current menu and takes its result as the next, for ever.
[[noreturn]] void runMenus(Program& p);

}  // namespace quendar
