// The run-time settings of one run of quendar: the database folder and the
// printer destination, from the command line or the environment, and the
// answers to --help and --version. Reading them touches no terminal, so a
// wrong setting is refused before the screen is taken.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "io/printer/printer_destination.h"
#include "io/printer/printer_encoding.h"

namespace quendar {

struct RunSettings {
    // Where the database's files are read. Nothing is written there but an
    // empty DBFIND.DAT, made when that file is missing and the folder may
    // be written.
    std::string databaseFolder = ".";
    // Whether -d or QUENDAR_DB named the folder (else it is the current one).
    bool databaseNamed = false;
    PrinterDestination printer;
    // How printed characters are written (the code page unless asked).
    PrinterEncoding printerEncoding = PrinterEncoding::Cp437;
};

// What the command line asks for: a run with its settings, or an exit with
// texts for standard output and standard error.
struct SettingsOutcome {
    std::optional<RunSettings> settings;
    int exitStatus = 0;
    std::string out;
    std::string err;
};

// The value of an environment variable, or nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The process's own environment.
std::optional<std::string> processEnvironment(const char* name);

// Reads the command line (argv[0] is the program's name) and, for a setting
// the command line leaves out, the environment (QUENDAR_DB, QUENDAR_PRINTER,
// QUENDAR_PRINTER_ENCODING; an empty value counts as not set). Checks that the database folder is a
// folder and that a file destination can be there.
SettingsOutcome readRunSettings(int argc, const char* const* argv, const EnvironmentLookup& environment,
                                std::string_view defaultPrinter);

}  // namespace quendar
