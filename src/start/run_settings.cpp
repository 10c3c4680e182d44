// The command line and environment of quendar.
#include "start/run_settings.h"

#include <getopt.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "io/item_rules.h"
#include "io/shown_text.h"
#include "start/version.h"

namespace quendar {

namespace {

// Turns a command line and environment into either the settings of a run or an exit with its texts
// and status. The options are scanned first into three optional strings; gaps are then filled from
// the environment, and only after that are the values checked, database first, then printer, then
// encoding. The first problem found ends the reading, so one refusal is reported at a time. Apart
// from getopt's own globals no state is kept between calls.
constexpr std::string_view usageLine =
    "Usage: quendar [-d DIR] [-p DEST] [--printer-encoding cp437|utf-8] [--help] [--version]\n";

// Written by hand apart from the option table in readOptions, so a new or changed option has to be
// entered here, in usageLine and in that table.
constexpr const char* helpText =
    "QUENDAR, the TOLV Information Retrieval System.\n"
    "Usage: quendar [OPTIONS]\n"
    "\n"
    "Options:\n"
    "  -h,--help            show this help and exit\n"
    "  -d,--database DIR    the folder of the database (default: the current folder)\n"
    "  -p,--printer DEST    where printed copies go (default: PRINTER.TXT in the current folder)\n"
    "  --printer-encoding cp437|utf-8\n"
    "                       how printed characters are written (default: cp437, the\n"
    "                       printer's code page: an e-acute prints as the byte 0x82)\n"
    "  --version            show the version and the build, and exit\n"
    "\n"
    "DEST is a file (appended to; a device or named pipe is written as it is) or\n"
    "|COMMAND: each printed copy is the input of a fresh run of /bin/sh -c COMMAND,\n"
    "for example '|lp -d office'.\n"
    "\n"
    "Environment:\n"
    "  QUENDAR_DB        the database folder when -d is not given\n"
    "  QUENDAR_PRINTER   the printer destination when -p is not given\n"
    "  QUENDAR_PRINTER_ENCODING  the printer encoding when --printer-encoding is not given\n";

// Leaves `settings` empty, which is how a caller tells an exit from a run. Status 2 and the usage
// line go with each refusal.
SettingsOutcome refused(std::string message) {
    SettingsOutcome outcome;
    outcome.exitStatus = 2;
    outcome.err = "quendar: " + message + "\n" + std::string(usageLine);
    return outcome;
}

// The reason a database folder cannot be used, or nothing.
std::optional<std::string> folderProblem(const std::string& folder) {
    struct stat info {};
    // stat follows symbolic links, so a link to a folder passes as a folder.
    if (::stat(folder.c_str(), &info) != 0) return std::string(std::strerror(errno));
    if (!S_ISDIR(info.st_mode)) return std::string("not a folder");
    return std::nullopt;
}

// The reason a file destination cannot be printed to, or nothing. Only what
// cannot change by itself is refused here: a folder, or a folder on the path
// that is not there. Whether it can be written is found at the first copy.
std::optional<std::string> printerFileProblem(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return std::string("is a folder");
        return std::nullopt;
    }
    // ENOENT may mean just the file is missing, which is fine, or a folder on its path, which is
    // not; the parent check below tells them apart. Other errors are refused as they are.
    if (errno != ENOENT) return std::string(std::strerror(errno));
    const std::size_t slash = path.find_last_of('/');
    // "out/a.txt" gives "out", "/a.txt" gives "/" and "a.txt" gives ".".
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (auto problem = folderProblem(parent)) return "folder " + shownText(parent) + ": " + *problem;
    return std::nullopt;
}

std::string versionText() {
    return "quendar " + std::string(releaseVersion) + "\nTOLV Information Retrieval System, version " +
           realDigits(shownVersionNumber) + "\n";
}

// The options of a command line with more than the program's name: the
// outcome when they end the run (help, version, a refusal), otherwise
// nothing, with the folder and destination they name.
std::optional<SettingsOutcome> readOptions(int argc, const char* const* argv, std::optional<std::string>& database,
                                           std::optional<std::string>& printer, std::optional<std::string>& encoding) {
    // getopt_long with its own messages off: each refusal is worded here,
    // and the program takes only what this table names.
    enum : int { versionOption = 1000, encodingOption };
    // The long-only options have values from 1000 up, so they can't be mistaken for an option
    // letter in the switch below.
    const option longOptions[] = {
        {"help", no_argument, nullptr, 'h'},
        {"database", required_argument, nullptr, 'd'},
        {"printer", required_argument, nullptr, 'p'},
        {"version", no_argument, nullptr, versionOption},
        {"printer-encoding", required_argument, nullptr, encodingOption},
        {nullptr, 0, nullptr, 0},
    };
    // getopt_long wants pointers to writable text, so it gets copies. `args` points into `words`,
    // which therefore must not change during the scan.
    std::vector<std::string> words(argv, argv + argc);
    std::vector<char*> args;
    for (std::string& w : words) args.push_back(w.data());
    args.push_back(nullptr);
    optind = 0;  // a fresh scan of this command line
    opterr = 0;
    for (;;) {
        // The word about to be scanned, kept for the refusal because getopt moves optind on. With
        // "-d db --bad" the second round starts at 3, and words[3] is "--bad". On the first round
        // optind is still 0, which stands for word 1.
        const int previous = optind == 0 ? 1 : optind;
        // The "+" stops the scan at the first word that is no option; the ":" makes a missing
        // argument come back as ':' instead of '?'.
        const int c = ::getopt_long(argc, args.data(), "+:hd:p:", longOptions, nullptr);
        if (c == -1) break;
        switch (c) {
            // Ends the scan at once: options after it are not looked at, while a bad one before it
            // has already been refused.
            case 'h': {
                SettingsOutcome outcome;
                outcome.out = helpText;
                return outcome;
            }
            case versionOption: {
                SettingsOutcome outcome;
                outcome.out = versionText();
                return outcome;
            }
            // optarg points into `words`, so the text is copied out here. A repeated option
            // overwrites the earlier value.
            case 'd': database = optarg; break;
            case 'p': printer = optarg; break;
            case encodingOption: encoding = optarg; break;
            case ':':
                // optopt holds the table's value for a long option too, so -p and --printer share
                // one message.
                return refused(optopt == 'p'              ? "-p,--printer needs a destination DEST"
                               : optopt == encodingOption ? "--printer-encoding needs cp437 or utf-8"
                                                          : "-d,--database needs a folder DIR");
            default: return refused("option not expected: " + shownText(words[previous]));
        }
    }
    // Catches what stopped the scan, including words after a "--".
    if (optind < argc) return refused("argument not expected: " + shownText(words[optind]));
    return std::nullopt;
}

}  // namespace

std::optional<std::string> processEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

SettingsOutcome readRunSettings(int argc, const char* const* argv, const EnvironmentLookup& environment,
                                std::string_view defaultPrinter) {
    std::optional<std::string> database;
    std::optional<std::string> printer;
    std::optional<std::string> encoding;
    // The program's name alone has no option to look at.
    if (argc > 1) {
        if (std::optional<SettingsOutcome> ended = readOptions(argc, argv, database, printer, encoding)) return *ended;
    }

    // The command line first, then the environment, then the default.
    auto fromEnvironment = [&](const char* name) -> std::optional<std::string> {
        std::optional<std::string> value = environment(name);
        // Only the environment treats empty as not set. An empty -d still counts as given, so
        // QUENDAR_DB is not consulted and the check below refuses it.
        if (value && value->empty()) return std::nullopt;
        return value;
    };
    if (!database) database = fromEnvironment("QUENDAR_DB");
    if (!printer) printer = fromEnvironment("QUENDAR_PRINTER");
    if (!encoding) encoding = fromEnvironment("QUENDAR_PRINTER_ENCODING");

    RunSettings settings;
    if (database) {
        if (database->empty()) return refused("the database folder is empty (use -d DIR or QUENDAR_DB)");
        if (auto problem = folderProblem(*database))
            return refused("database folder " + shownText(*database) + ": " + *problem + " (use -d DIR or QUENDAR_DB)");
        settings.databaseFolder = *database;
        settings.databaseNamed = true;
    }

    const DestinationReading reading = readPrinterDestination(printer ? *printer : std::string(defaultPrinter));
    if (!reading.destination) return refused(reading.problem);
    settings.printer = *reading.destination;
    // Only a file destination has a path to check; a command is not tried here.
    if (settings.printer.kind == PrinterDestination::Kind::File) {
        if (auto problem = printerFileProblem(settings.printer.target))
            return refused("printer " + shownText(settings.printer.target) + ": " + *problem);
    }

    if (encoding) {
        const std::optional<PrinterEncoding> read = readPrinterEncoding(*encoding);
        if (!read) return refused("printer encoding " + shownText(*encoding) + " is not known (use cp437 or utf-8)");
        settings.printerEncoding = *read;
    }

    SettingsOutcome outcome;
    outcome.settings = settings;
    return outcome;
}

}  // namespace quendar
