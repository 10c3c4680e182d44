// The command line and environment of quendar.
#include "start/run_settings.h"

#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "io/item_rules.h"
#include "io/shown_text.h"
#include "start/version.h"

namespace quendar {

namespace {

constexpr std::string_view usageLine = "Usage: quendar [-d DIR] [-p DEST] [--help] [--version]\n";

constexpr const char* helpFooter =
    "DEST is a file (appended to; a device or named pipe is written as it is) or\n"
    "|COMMAND: each printed copy is the input of a fresh run of /bin/sh -c COMMAND,\n"
    "for example '|lp -d office'.\n"
    "\n"
    "Environment:\n"
    "  QUENDAR_DB        the database folder when -d is not given\n"
    "  QUENDAR_PRINTER   the printer destination when -p is not given\n";

SettingsOutcome refused(std::string message) {
    SettingsOutcome outcome;
    outcome.exitStatus = 2;
    outcome.err = "quendar: " + message + "\n" + std::string(usageLine);
    return outcome;
}

// The reason a database folder cannot be used, or nothing.
std::optional<std::string> folderProblem(const std::string& folder) {
    struct stat info {};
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
    if (errno != ENOENT) return std::string(std::strerror(errno));
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (parent.empty()) parent = ".";
    if (auto problem = folderProblem(parent.string())) return "folder " + shownText(parent.string()) + ": " + *problem;
    return std::nullopt;
}

std::string versionText() {
    return "quendar " + std::string(releaseVersion) + "\nTOLV Information Retrieval System, version " +
           realDigits(shownVersionNumber) + "\n";
}

}  // namespace

std::optional<std::string> processEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

SettingsOutcome readRunSettings(int argc, const char* const* argv, const EnvironmentLookup& environment,
                                std::string_view defaultPrinter) {
    CLI::App app{"QUENDAR, the TOLV Information Retrieval System.", "quendar"};
    app.footer(helpFooter);
    std::optional<std::string> database;
    std::optional<std::string> printer;
    app.add_option("-d,--database", database, "the folder of the database (default: the current folder)")
        ->type_name("DIR");
    app.add_option("-p,--printer", printer, "where printed copies go (default: PRINTER.TXT in the current folder)")
        ->type_name("DEST");
    bool version = false;
    app.add_flag("--version", version, "show the version and the build, and exit");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        SettingsOutcome outcome;
        outcome.out = app.help();
        return outcome;
    } catch (const CLI::ParseError& e) {
        return refused(e.what());
    }
    if (version) {
        SettingsOutcome outcome;
        outcome.out = versionText();
        return outcome;
    }

    // The command line first, then the environment, then the default.
    auto fromEnvironment = [&](const char* name) -> std::optional<std::string> {
        std::optional<std::string> value = environment(name);
        if (value && value->empty()) return std::nullopt;
        return value;
    };
    if (!database) database = fromEnvironment("QUENDAR_DB");
    if (!printer) printer = fromEnvironment("QUENDAR_PRINTER");

    RunSettings settings;
    if (database) {
        if (database->empty()) return refused("the database folder is empty (use -d DIR or QUENDAR_DB)");
        if (auto problem = folderProblem(*database))
            return refused("database folder " + shownText(*database) + ": " + *problem +
                           " (use -d DIR or QUENDAR_DB)");
        settings.databaseFolder = *database;
    }

    const DestinationReading reading = readPrinterDestination(printer ? *printer : std::string(defaultPrinter));
    if (!reading.destination) return refused(reading.problem);
    settings.printer = *reading.destination;
    if (settings.printer.kind == PrinterDestination::Kind::File) {
        if (auto problem = printerFileProblem(settings.printer.target))
            return refused("printer " + shownText(settings.printer.target) + ": " + *problem);
    }

    SettingsOutcome outcome;
    outcome.settings = settings;
    return outcome;
}

}  // namespace quendar
