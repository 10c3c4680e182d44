#include "start/run_program.h"

#include <chrono>
#include <new>

#include "build_settings.h"
#include "io/fatal.h"
#include "program/colours.h"
#include "search/catalogue.h"
#include "program/load_index_files.h"
#include "start/installation.h"
#include "start/menus.h"
#include "start/version.h"

namespace quendar {

namespace {

constexpr int consoleWidth = 80;
// The welcome screen's contact lines start on this row.
constexpr int welcomeContactRow = 20;

// The welcome wait lasts this long when no key comes.
constexpr auto welcomeWaitLength = std::chrono::milliseconds(QUENDAR_WELCOME_WAIT_MS);

}  // namespace

void giveSettings(ProgramState& s) {
    s.versionNumber = shownVersionNumber;
    s.descriptorCount = maxDescriptors;
    s.organisationName = installation::organisationName;
    s.lineWidth = 70;
    s.titleText = "TOLV Information Retrieval System";
    for (std::size_t i = 0; i < s.menuContactLines.size(); ++i)
        s.menuContactLines[i] = installation::menuContactLines[i];
    for (std::size_t i = 0; i < s.welcomeContactLines.size(); ++i)
        s.welcomeContactLines[i] = installation::welcomeContactLines[i];
    for (int slot = 1; slot <= selectionSlots; ++slot) s.selection[slot] = 0;
    clearSearch(s);
}

namespace {

void writeAt(Program& p, int row, int column, std::string_view text) {
    moveCursor(p.console, row, column);
    writeText(p.console, text);
    endLine(p.console);
}

}  // namespace

void setUpConsole(Program& p) {
    hideKeyLabels(p.console);
    setWidth(p.console, consoleWidth);
    selectTextMode(p.console);
    setColours(p.console, textForeground, textBackground);
}

namespace {

// The welcome screen's texts, written to the model.
void writeWelcomeScreen(Program& p) {
    clearScreen(p.console);
    writeAt(p, 3, 31, "WELCOME TO THE");
    writeAt(p, 5, 17, "TOLVANE SURVEY");
    writeAt(p, 6, 24, "INFORMATION RETRIEVAL SYSTEM");
    writeAt(p, 9, 33, "(QUENDAR)");
    writeAt(p, 16, 22, "Developed and maintained by the");
    writeAt(p, 17, 22, p.state.organisationName);
    moveCursor(p.console, welcomeContactRow, 1);
    for (const std::string& line : p.state.welcomeContactLines) {
        writeText(p.console, line);
        endLine(p.console);
    }
}

// The start-up steps the welcome screen needs.
void prepareProgram(Program& p) {
    setUpConsole(p);
    giveSettings(p.state);
}

}  // namespace

void showWelcomeScreen(Program& p) {
    writeWelcomeScreen(p);
    presentScreen(p.console);
}

void waitAtWelcomeScreen(Program& p) {
    // Looks for a key at the start and again whenever the terminal wakes
    // the wait (a key, or the wait's end); in between the process sleeps.
    const Clock::TimePoint end = p.clock.now() + welcomeWaitLength;
    while (pollKey(p.console).empty() && p.clock.now() < end) waitForKeyUntil(p.console, end);
}

void startProgram(Program& p) {
    prepareProgram(p);
    buildCatalogue(p.catalogue, p.state.descriptorCount);
    loadIndexFiles(p);
}

void runProgram(Program& p) {
    // The catalogue and the three index files come first: when one of the
    // files is missing or bad, the report stands on the screen start-up
    // left, and the welcome screen never reaches the terminal.
    startProgram(p);
    showWelcomeScreen(p);
    waitAtWelcomeScreen(p);
    runMenus(p);
}

void writeFatalReport(Program& p, const FatalError& error) {
    // Back to the normal colours, so the report never blinks.
    Console& con = p.console;
    con.screen.foreground = textForeground;
    con.screen.background = textBackground;
    endLine(con);
    writeText(con, errorMessage(error.code));
    writeText(con, " in line ");
    writeText(con, std::to_string(error.line));
    endLine(con);
    endLine(con);
}

int runSession(Program& p, std::optional<FatalError>* reported) {
    int status = 0;
    const int startLine = __LINE__ + 2;  // the statement that runs the whole program
    try {
        runProgram(p);
    } catch (const FatalError& error) {
        writeFatalReport(p, error);
        if (reported) *reported = error;
        status = 1;
    } catch (const std::bad_alloc&) {
        // Memory ran out somewhere below: the report names the whole run.
        const FatalError error{errc::outOfMemory, startLine};
        writeFatalReport(p, error);
        if (reported) *reported = error;
        status = 1;
    } catch (const BreakRequested&) {
        // The line entry has written "*Break*": the user's way out.
        status = 0;
    } catch (const TerminateRequested& stop) {
        status = 128 + stop.signal;
    }
    closeAllFiles(p.files);
    p.printer.sink.close();
    presentScreen(p.console);
    return status;
}

}  // namespace quendar
