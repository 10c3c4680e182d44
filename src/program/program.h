// Program: the program's state beside the database held in memory and the
// devices every operation works with.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "io/clock.h"
#include "io/console.h"
#include "io/files.h"
#include "io/printer/printer.h"
#include "database/database.h"
#include "program/program_state.h"

namespace quendar {

// Everything an operation needs: the state, the database held in memory and
// the devices. One instance for the run.
struct Program {
    Program(Terminal& terminal, Clock& time, PrinterSink& printerSink, std::string dataDirectory)
        : console(terminal, time), printer(printerSink), files(std::move(dataDirectory)), clock(time) {
        files.stopCheck = [this] { checkStopRequest(console); };
        printer.sink.beforeWait = [this] {
            presentScreen(console);
            checkStopRequest(console);
        };
    }
    ~Program() { printer.sink.beforeWait = nullptr; }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    ProgramState state;
    DescriptorCatalogue catalogue;
    IndexFiles database;  // as loaded at start-up

    Console console;
    Printer printer;
    FileTable files;
    Clock& clock;
};

}  // namespace quendar
