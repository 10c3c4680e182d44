// The installation texts: who maintains this database and how to reach them.
// The organisation name must end before column 80 on the descriptor list's
// title line, where it starts at column 40: at most 40 characters, or the
// printed page grows by a line.
#pragma once

#include <array>
#include <string_view>

namespace quendar::installation {

inline constexpr std::string_view organisationName = "Tolvane Survey Office";

inline constexpr std::array<std::string_view, 3> menuContactLines = {
    "Department of Educational Records",
    "14 Harrowgate Lane, Suite 300",
    "Marlow Bay, TV 40217   Telephone (555) 014-2290",
};

// Each begins with five blanks and stays within 70 characters.
inline constexpr std::array<std::string_view, 4> welcomeContactLines = {
    "     For help with QUENDAR or the survey's findings, write or call:",
    "     Tolvane Survey Office, 14 Harrowgate Lane, Suite 300",
    "     Marlow Bay, TV 40217",
    "     Telephone (555) 014-2290, weekdays 9 to 5",
};

// Both limits are checked when the program is built.
static_assert(organisationName.size() <= 40);
static_assert([] {
    for (std::string_view line : welcomeContactLines)
        if (line.size() > 70 || !line.starts_with("     ")) return false;
    return true;
}());

}  // namespace quendar::installation
