#include "start/run_program.h"

#include <chrono>
#include <new>

#include "io/fatal.h"
#include "io/interrupt.h"
#include "program/colours.h"
#include "search/catalogue.h"
#include "search/index_files.h"
#include "start/installation.h"
#include "start/menus.h"
#include "start/version.h"

namespace quendar {

namespace {

constexpr int welcomePolls = 16001;
constexpr int consoleWidth = 80;
// The welcome screen's contact lines start on this row.
constexpr int welcomeContactRow = 20;

// The welcome wait's polls are paced over this time, so that the wait
// lasts about the same on every machine and uses no CPU between polls.
constexpr auto welcomeWaitLength = std::chrono::milliseconds(QUENDAR_WELCOME_WAIT_MS);

// The polls that fall due within one step run one after the other, and the
// wait sleeps between steps (a key wakes it at once): the count stays
// exact while the process wakes only about a hundred times a second.
constexpr std::chrono::milliseconds welcomePollStep{10};

// When poll number `polls` falls due, rounded up to a whole step.
Clock::Duration welcomePollDue(int polls) {
    const std::chrono::milliseconds due = welcomeWaitLength * polls / welcomePolls;
    return (due + welcomePollStep - std::chrono::milliseconds(1)) / welcomePollStep * welcomePollStep;
}

// The settings, and the selection and result as a run starts with them.
void giveSettings(ProgramState& s) {
    s.versionNumber = shownVersionNumber;
    s.delayUnit = 15000;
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

void showWelcomeScreen(Program& p) {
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
    // Poll until a key comes or the polls run out; the key is discarded.
    const Clock::TimePoint start = p.clock.now();
    for (int polls = 1;; ++polls) {
        if (!pollKey(p.console).empty() || polls >= welcomePolls) break;
        waitForKeyUntil(p.console, start + welcomePollDue(polls));
    }
}

void startProgram(Program& p) {
    setUpConsole(p);
    giveSettings(p.state);
    buildCatalogue(p.catalogue, p.state.descriptorCount);
    loadIndexFiles(p);
}

void runProgram(Program& p) {
    startProgram(p);
    showWelcomeScreen(p);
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

int runSession(Program& p) {
    int status = 0;
    const int startLine = __LINE__ + 2;  // the statement that runs the whole program
    try {
        runProgram(p);
    } catch (const FatalError& error) {
        writeFatalReport(p, error);
        status = 1;
    } catch (const std::bad_alloc&) {
        // Memory ran out somewhere below: the report names the whole run.
        writeFatalReport(p, FatalError{errc::outOfMemory, startLine});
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
