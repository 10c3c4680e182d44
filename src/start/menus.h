// The three menus and the navigation between them.
#pragma once

#include <array>
#include <string_view>

#include "program/program.h"

namespace quendar {

// The items of the Information Menu and the Search Menu, as they are shown.
inline constexpr std::array<std::string_view, 11> informationItems = {
    "(A) Introduction - What this program does.",
    "(B) Overview of the Tolvane Survey.",
    "(C) Whom to contact for more information.",
    "(D) Assessment Schedule.",
    "(E) History of the Tolvane Survey.",
    "(F) Legislation concerning and establishing TOLV.",
    "(G) References cited in this database.",
    "(H) Details of the TOLV database.",
    "(I) User registration.",
    "(J) Technical information on QUENDAR.",
    "(Q) Quit this menu and go to the Search Menu.",
};

inline constexpr std::array<std::string_view, 5> searchItems = {
    "(A) Learn how to search?",
    "(B) List descriptors?",
    "(C) List descriptor definitions?",
    "(S) Search?",
    "(Q) Quit and go to the Information Menu?",
};

enum class MenuScreen { MainMenu, InformationMenu, SearchMenu };

MenuScreen mainMenu(Program& p);
MenuScreen informationMenu(Program& p);
MenuScreen searchMenu(Program& p);
// From MainMenu on, runs the current menu and takes its result as the next, for ever.
[[noreturn]] void runMenus(Program& p);

}  // namespace quendar
