/*
 * Opens a screen with two header lines and adds no empty line below them.
 */
#include "program/menu_header.h"

namespace quendar {

namespace {

constexpr int screenNameColumn = 60;

}  // namespace

void drawMenuHeader(Program& p, std::string_view screenName) {
    Console& con = p.console;
    // Clearing later would wipe the header.
    clearScreen(con);
    writeText(con, p.state.titleText);
    tabTo(con, screenNameColumn);
    writeText(con, screenName);
    endLine(con);
    writeText(con, p.state.organisationName);
    endLine(con);
}

}  // namespace quendar
