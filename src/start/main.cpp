// quendar: the TOLV Information Retrieval System on a real terminal. The
// command line and the environment name the database folder and the printer
// destination; everything on the screen stays as the program shows it.
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "build_settings.h"
#include "io/printer/printer_destination.h"
#include "program/colours.h"
#include "start/exit_message.h"
#include "start/run_program.h"
#include "start/run_settings.h"
#include "terminal/ncurses_terminal.h"

int main(int argc, char** argv) {
    const quendar::SettingsOutcome outcome =
        quendar::readRunSettings(argc, argv, quendar::processEnvironment, QUENDAR_PRINTER_PATH);
    if (!outcome.out.empty()) std::fputs(outcome.out.c_str(), stdout);
    if (!outcome.err.empty()) std::fputs(outcome.err.c_str(), stderr);
    if (!outcome.settings) return outcome.exitStatus;
    const quendar::RunSettings& settings = *outcome.settings;

    // A printer pipe whose reader went away is a printer fault, not a kill.
    std::signal(SIGPIPE, SIG_IGN);
    quendar::SteadyClock clock;
    std::unique_ptr<quendar::PrinterSink> printer =
        quendar::makePrinterSink(settings.printer, QUENDAR_PRINTER_TIMEOUT_MS);
    printer->clock = &clock;
    std::unique_ptr<quendar::NcursesTerminal> terminal;
    try {
        terminal = std::make_unique<quendar::NcursesTerminal>(
            clock, quendar::DefaultColours{quendar::textForeground, quendar::textBackground});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quendar: %s\n", e.what());
        return 2;
    }
    quendar::Program program(*terminal, clock, *printer, settings.databaseFolder);
    program.printer.encoding = settings.printerEncoding;
    int status = 0;
    std::optional<quendar::FatalError> fatal;
    try {
        status = quendar::runSession(program, &fatal);
    } catch (const std::exception& e) {
        // Nothing of the program's own raises these; give the terminal back
        // all the same and say what happened.
        terminal->restore();
        std::fprintf(stderr, "quendar: internal error: %s\n", e.what());
        return 70;
    }
    terminal->restore();
    // Where to look, under the report that the screen keeps.
    const std::string sample = settings.databaseNamed ? std::string() : quendar::installedSampleDatabase();
    const std::string message =
        quendar::exitMessage(fatal, settings.databaseFolder, settings.printer, printer->failure, sample);
    std::fputs(message.c_str(), stderr);
    return status;
}
