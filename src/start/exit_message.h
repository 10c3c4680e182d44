// The one line quendar writes on standard error after a run that could not
// go on, once the terminal is back: which data file was missing or bad and
// in which folder, or which printer destination failed and why. The report
// on the screen stays as it is; this line only adds where to look.
#pragma once

#include <optional>
#include <string>

#include "io/fatal.h"
#include "io/printer/printer_destination.h"

namespace quendar {

// The line (with its line end) for a run that ended with `fatal` (nothing
// when it ended otherwise) and whose printer noted `printerFailure` (empty
// when the printer did not fail); empty when there is nothing to add. A
// missing database file names `sampleDatabase` too, the installed sample
// database, when that is not empty (the folder was not named and a sample
// is installed).
std::string exitMessage(const std::optional<FatalError>& fatal, const std::string& databaseFolder,
                        const PrinterDestination& printer, const std::string& printerFailure,
                        const std::string& sampleDatabase = {});

// The installed sample database folder, when this build's install put one
// there (it holds JSUM.BIN); empty otherwise, as for a program run from its
// build folder.
std::string installedSampleDatabase();

}  // namespace quendar
