// quendar: the TOLV Information Retrieval System on a real terminal. It takes
// no arguments; the database is the current directory.
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>

#include "io/ncurses_terminal.h"
#include "io/printer.h"
#include "start/run_program.h"

int main(int argc, char**) {
    if (argc > 1) {
        std::fputs("quendar takes no arguments; run it in the folder of the database.\n", stderr);
        return 2;
    }
    // A printer pipe whose reader went away is a printer fault, not a kill.
    std::signal(SIGPIPE, SIG_IGN);
    quendar::SteadyClock clock;
    quendar::FilePrinterSink printer(QUENDAR_PRINTER_PATH, QUENDAR_PRINTER_TIMEOUT_MS);
    std::unique_ptr<quendar::NcursesTerminal> terminal;
    try {
        terminal = std::make_unique<quendar::NcursesTerminal>(clock);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quendar: %s\n", e.what());
        return 2;
    }
    quendar::Program program(*terminal, clock, printer, ".");
    int status = 0;
    try {
        status = quendar::runSession(program);
    } catch (const std::exception& e) {
        // Nothing of the program's own raises these; give the terminal back
        // all the same and say what happened.
        terminal->restore();
        std::fprintf(stderr, "quendar: internal error: %s\n", e.what());
        return 70;
    }
    terminal->restore();
    return status;
}
