#include "start/menus.h"

#include <array>

#include "listing/listings.h"
#include "program/answer_line.h"
#include "program/lines.h"
#include "program/menu_header.h"
#include "program/pause.h"
#include "program/print_copy.h"
#include "program/text_page.h"
#include "search/search_mode.h"

namespace quendar {

namespace {

constexpr int screenNameColumn = 60;
// Delay units the Main Menu's message stays before the menu comes back.
constexpr int mainMenuMessagePause = 6;

// Reads the answer after `prompt` into menuAnswer and gives its one
// character, upper-cased, or -1 when it is not one character long.
int readMenuLetter(Program& p, std::string_view prompt) {
    readMenuAnswer(p, prompt);
    upperCaseAnswer(p);
    const std::string& answer = p.state.menuAnswer;
    if (answer.size() != 1) return -1;
    return static_cast<unsigned char>(answer[0]);
}

void drawMainMenu(Program& p) {
    Console& con = p.console;
    clearScreen(con);
    writeText(con, "QUENDAR -- Version ");
    writeNumber(con, p.state.versionNumber);
    tabTo(con, screenNameColumn);
    writeText(con, "Main Menu");
    endLine(con);
    writeText(con, p.state.organisationName);
    endLine(con);
    for (const std::string& line : p.state.menuContactLines) {
        writeText(con, line);
        endLine(con);
    }
    writeEmptyLines(con, 2);
    writeText(con, "Welcome to the database of findings from the Tolvane");
    endLine(con);
    writeText(con, "Surveys.");
    endLine(con);
    writeEmptyLines(con, 2);
    writeLineAt(con, menuPromptColumn, "Are you interested in the:");
    writeEmptyLines(con, 1);
    writeLineAt(con, menuItemColumn, "(I) Information Menu?");
    writeEmptyLines(con, 1);
    writeLineAt(con, menuItemColumn, "(S) Search menu?");
    writeEmptyLines(con, 2);
}

void drawInformationMenu(Program& p) {
    Console& con = p.console;
    drawMenuHeader(p, "Information Menu");
    writeEmptyLines(con, 3);
    writeLineAt(con, menuPromptColumn, "We have information on:");
    writeEmptyLines(con, 1);
    for (std::string_view item : informationItems) writeLineAt(con, menuItemColumn, item);
    writeEmptyLines(con, 2);
}

void drawSearchMenu(Program& p) {
    Console& con = p.console;
    drawMenuHeader(p, "Search Menu");
    writeEmptyLines(con, 3);
    writeText(con, "You can search by full-word descriptors, 6-character abbreviations,");
    endLine(con);
    writeText(con, "short 1-3 character abbreviations, or descriptor id numbers.");
    endLine(con);
    writeText(con, "This database has");
    writeNumber(con, p.state.descriptorCount);
    writeText(con, "descriptors for");
    writeNumber(con, p.state.totalFindings);
    writeText(con, "findings.");
    endLine(con);
    writeEmptyLines(con, 3);
    writeLineAt(con, menuPromptColumn, "Would you like to:");
    writeEmptyLines(con, 2);
    for (std::string_view item : searchItems) writeLineAt(con, menuItemColumn, item);
    writeEmptyLines(con, 2);
}

}  // namespace

// Shows the Main Menu until the answer is "I" or "S".
MenuScreen mainMenu(Program& p) {
    for (;;) {
        drawMainMenu(p);
        const int answer = readMenuLetter(p, "Type I or S and then hit the Carriage Return.  ");
        if (answer == 'I') return MenuScreen::InformationMenu;
        if (answer == 'S') return MenuScreen::SearchMenu;
        endLine(p.console);
        bellLine(p.console);
        writeText(p.console, "You must type either an I or an S.");
        endLine(p.console);
        waitDelayUnits(p, mainMenuMessagePause);
    }
}

// One visit of the Information Menu: draw, read one answer, act on it.
MenuScreen informationMenu(Program& p) {
    drawInformationMenu(p);
    const int answer = readMenuLetter(p, "A, B, C, D, E, F, G, H, I, J or Q? ");
    if (answer == 'Q') return MenuScreen::SearchMenu;
    if (answer < 'A' || answer > 'J') {  // also an answer that is not one character
        bellLine(p.console);
        return MenuScreen::InformationMenu;
    }
    showPage(p, std::string("@H") + static_cast<char>(answer) + ".OVL");
    return MenuScreen::InformationMenu;
}

// One visit of the Search Menu: draw, read one answer, act on it.
MenuScreen searchMenu(Program& p) {
    drawSearchMenu(p);
    const int answer = readMenuLetter(p, "A, B, C, S or Q? ");
    if (answer == 'Q') return MenuScreen::InformationMenu;
    if (answer == 'S') {
        // Every visit of Search Mode starts with no selection and no result.
        clearSearch(p.state);
        searchMode(p, listFindings);
        return MenuScreen::SearchMenu;
    }
    if (answer < 'A' || answer > 'C') {  // also an answer that is not one character
        bellLine(p.console);
        return MenuScreen::SearchMenu;
    }
    switch (answer) {
        case 'A': showPage(p, "@SB.OVL"); break;
        case 'B':
            askPrintCopy(p);
            listDescriptors(p);
            break;
        default: showPage(p, "@SD.OVL"); break;
    }
    return MenuScreen::SearchMenu;
}

// From the Main Menu on, runs the current menu and takes its result as the next.
void runMenus(Program& p) {
    // No answer leads back to the Main Menu; it is shown once, first.
    MenuScreen screen = MenuScreen::MainMenu;
    for (;;) {
        switch (screen) {
            case MenuScreen::MainMenu: screen = mainMenu(p); break;
            case MenuScreen::InformationMenu: screen = informationMenu(p); break;
            case MenuScreen::SearchMenu: screen = searchMenu(p); break;
        }
    }
}

}  // namespace quendar
