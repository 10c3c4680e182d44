// The line on standard error after the fatal report: the data file and the
// folder, or the printer destination and why it failed.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "start/exit_message.h"

namespace quendar {
namespace {

// Table-driven checks of exitMessage, which turns a fatal error, the database folder, the printer
// destination and the printer's failure text into one line for standard error, or into nothing.
// Each row holds the arguments and the exact line expected, so a change of wording shows up here.
// The second test passes a fifth argument, the folder of the sample database, which the first
// leaves at its default. No row opens a data file or a printer: the errors and failure texts are
// made by hand.
TEST(ExitMessage, SaysWhatWasMissingAndWhere) {
    const PrinterDestination file{PrinterDestination::Kind::File, "/var/spool/PRINTER.TXT"};
    const PrinterDestination command{PrinterDestination::Kind::Command, "lp -d office"};
    // The folder "." must be shown as a full path, so the expected text depends on where the test
    // runs and is read at run time.
    const std::string cwd = std::filesystem::current_path().string();
    struct Case {
        // Empty when the session ended without a fatal error; a printer failure must still give a
        // line then.
        std::optional<FatalError> fatal;
        std::string folder;
        PrinterDestination printer;
        // Empty means the printer did not fail, and the destination then stays out of the line.
        std::string printerFailure;
        std::string line;
    };
    // The folder is tidied before it is shown: "/srv/q/./db/" becomes "/srv/q/db", and an escape
    // byte in it comes out as the text \x1b. The same error code can give different lines once a
    // system error number is added: inputPastEnd alone reads "cut short", with ENODATA it reads
    // "empty, no line to read". The hint about -p stands in the row for a printer file and in none
    // of those for a command, which is shown with a leading "|".
    const std::vector<Case> cases = {
        {FatalError{errc::fileNotFound, 112, "JSUM.BIN"}, "/srv/quendar", file, "",
         "quendar: JSUM.BIN: not found in /srv/quendar (use -d DIR or QUENDAR_DB)\n"},
        {FatalError{errc::fileNotFound, 112, "JINT.BIN"}, ".", file, "",
         "quendar: JINT.BIN: not found in " + cwd + " (use -d DIR or QUENDAR_DB)\n"},
        {FatalError{errc::fileNotFound, 112, "@HA.OVL"}, "/srv/q/./db/", file, "",
         "quendar: @HA.OVL: not found in /srv/q/db (use -d DIR or QUENDAR_DB)\n"},
        {FatalError{errc::diskWriteProtect, 40, "DBFIND.DAT"}, "/srv/q", file, "",
         "quendar: DBFIND.DAT: missing, and it cannot be made in /srv/q, which may not be written\n"},
        {FatalError{errc::badFileMode, 40, "REFYR.BIN"}, "/srv/q", file, "",
         "quendar: REFYR.BIN in /srv/q: not a database file\n"},
        {FatalError{errc::inputPastEnd, 40, "JINT.BIN"}, "/srv/q", file, "",
         "quendar: JINT.BIN in /srv/q: cut short\n"},
        {FatalError{errc::diskMediaError, 40, "DBFIND.DAT"}, "/srv/q", file, "",
         "quendar: DBFIND.DAT in /srv/q: cannot be read\n"},
        // What the system said, where it says more than the code.
        {FatalError{errc::fileNotFound, 40, "@SB.OVL", EISDIR}, "/srv/q", file, "",
         "quendar: @SB.OVL in /srv/q: a folder, not a file\n"},
        {FatalError{errc::diskMediaError, 40, "@HA.OVL", EACCES}, "/srv/q", file, "",
         "quendar: @HA.OVL in /srv/q: may not be read (permission denied)\n"},
        {FatalError{errc::inputPastEnd, 40, "@HA.OVL", ENODATA}, "/srv/q", file, "",
         "quendar: @HA.OVL in /srv/q: empty, no line to read\n"},
        {FatalError{errc::diskWriteProtect, 40, "DBFIND.DAT", EACCES}, "/srv/q", file, "",
         "quendar: DBFIND.DAT: missing, and it cannot be made in /srv/q, which may not be written\n"},
        {FatalError{errc::fileNotFound, 40, "JSUM.BIN"}, "/srv/\033]0;x", file, "",
         "quendar: JSUM.BIN: not found in /srv/\\x1b]0;x (use -d DIR or QUENDAR_DB)\n"},
        {FatalError{errc::deviceUnavailable, 90, ""}, "/srv/q", file,
         "Permission denied: the folder /var/spool may not be written",
         "quendar: printer /var/spool/PRINTER.TXT: Permission denied: the folder /var/spool may not be written"
         " (use -p DEST or QUENDAR_PRINTER)\n"},
        {FatalError{errc::deviceUnavailable, 90, ""}, "/srv/q", command, "exit status 127",
         "quendar: printer |lp -d office: exit status 127\n"},
        {FatalError{errc::deviceFault, 90, ""}, "/srv/q", command, "exit status 1: lp: no such printer",
         "quendar: printer |lp -d office: exit status 1: lp: no such printer\n"},
        {FatalError{errc::deviceTimeout, 90, ""}, "/srv/q", command, "took nothing for 5000 ms",
         "quendar: printer |lp -d office: took nothing for 5000 ms\n"},
        // The session ended by the interrupt key while the command failed.
        {std::nullopt, "/srv/q", command, "exit status 2", "quendar: printer |lp -d office: exit status 2\n"},
        // Nothing to add: no file, no printer.
        {FatalError{errc::outOfMemory, 12, ""}, "/srv/q", file, "", ""},
        {std::nullopt, "/srv/q", file, "", ""},
    };
    // The whole line is compared, final newline included, so the rows with nothing to add must
    // give a string that is quite empty.
    for (const Case& c : cases) EXPECT_EQ(exitMessage(c.fatal, c.folder, c.printer, c.printerFailure), c.line);
}

// Where no database folder was named and the sample database is installed,
// a missing database file names the sample too; other lines do not change.
TEST(ExitMessage, NamesTheInstalledSampleDatabaseForAMissingFile) {
    const PrinterDestination file{PrinterDestination::Kind::File, "PRINTER.TXT"};
    // Passed as plain text and expected back unchanged inside the hint.
    const std::string sample = "/usr/share/quendar/sample-db";
    struct Case {
        FatalError fatal;
        std::string line;
    };
    // The second row is the counter-check: the file was found but is not a database file, so
    // pointing to the sample would not help and the line stays as it is without one.
    const Case cases[] = {
        {FatalError{errc::fileNotFound, 112, "JSUM.BIN"},
         "quendar: JSUM.BIN: not found in /home/u (use -d DIR or QUENDAR_DB; the sample database: -d "
         "/usr/share/quendar/sample-db)\n"},
        {FatalError{errc::badFileMode, 40, "REFYR.BIN"}, "quendar: REFYR.BIN in /home/u: not a database file\n"},
    };
    // The printer failure is empty here, so the line can come from the fatal error alone.
    for (const Case& c : cases) EXPECT_EQ(exitMessage(c.fatal, "/home/u", file, "", sample), c.line);
}

}  // namespace
}  // namespace quendar
