// Runs QUENDAR, or one of its operations, on the headless terminal with a
// fake clock and an in-memory printer, over a fixture database.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/headless_terminal.h"
#include "support/memory_printer_sink.h"
#include "program/program.h"
#include "support/fixture_db.h"

namespace quendar::testing {

enum class RunEnd { ScriptExhausted, Fatal, Break, Terminated, Returned };

struct ProgramHarness {
    explicit ProgramHarness(const FixtureDatabase& db = sampleFixture());

    // Start-up as the program makes it (startProgram: settings, the catalogue
    // and the index files), then the welcome screen shown; not the welcome wait.
    void startUp();
    // Runs the whole program from its start until the script runs out or it ends.
    RunEnd runProgram();
    // Runs one operation (after startUp) until it returns or the script runs out.
    RunEnd runOperation(const std::function<void(Program&)>& operation);

    std::string row(int r) const;           // row r, trailing blanks removed
    std::vector<std::string> rows() const;  // rows 1-25
    std::string screenText() const;
    // What the printer received, cut into lines at CR LF.
    std::vector<std::string> printedLines() const;

    TempDir dir;
    FakeClock clock;
    HeadlessTerminal terminal{clock};
    MemoryPrinterSink printerSink;
    std::unique_ptr<Program> program;
    Program& p() { return *program; }
    int fatalCode = 0;  // the code of the fatal report, after RunEnd::Fatal
};

}  // namespace quendar::testing
