// The quendar-db command line. Paths are the user's own and are used as
// given, never through a shell; every folder the tool writes is first built
// beside its destination and then swapped in.
#include "cli.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "database_check.h"
#include "database_writer.h"
#include "dump_command.h"
#include "finding_wrap.h"
#include "generator.h"
#include "installed_database.h"
#include "io/fatal.h"
#include "search/catalogue.h"
#include "search_command.h"
#include "source_reader.h"
#include "source_writer.h"
#include "tool_files.h"

namespace quendar::db {

namespace fs = std::filesystem;

namespace {

// generate's defaults are written out here by hand, while generateCommand takes them from its own
// seed of 1 and from maxFindings, so a change on one side needs the same change here.
constexpr const char* usageText =
    "quendar-db: makes, checks and searches QUENDAR databases\n"
    "\n"
    "usage:\n"
    "  quendar-db build SRC DEST       build the database in folder DEST from the source folder SRC\n"
    "  quendar-db check DIR            check the installed database in DIR\n"
    "  quendar-db dump DIR OUT         write the database in DIR back to the source folder OUT\n"
    "  quendar-db search [--csv | --json] [--facets] DIR TERMS...\n"
    "                                  count the findings TERMS select and list them; with\n"
    "                                  --facets, count how many carry each descriptor instead\n"
    "  quendar-db count DIR [FILE]     one search a line from FILE (or standard input),\n"
    "                                  one count a line out\n"
    "  quendar-db generate OUT [--seed N] [--findings N]\n"
    "                                  write a made-up source folder (820 findings, seed 1)\n"
    "  quendar-db --help               this text\n"
    "\n"
    "TERMS are typed as in Search Mode: descriptor names, abbreviations or id numbers,\n"
    "separated by commas; a leading \"-\" excludes a descriptor (math, -age 9).\n"
    "A source folder holds findings.txt, references.txt and pages/*.txt; an installed\n"
    "database holds JSUM.BIN, JINT.BIN, REFYR.BIN, DBFIND.DAT and the @*.OVL pages.\n"
    "An existing DEST or OUT is replaced as a whole, and only when it holds nothing\n"
    "but the files the tool writes there.\n"
    "\n"
    "Exit status: 0 on success, 1 when the command fails, 2 for a wrong command line.\n";

// A wrong command line: the reason and a pointer to --help.
int usageError(std::ostream& err, const std::string& message) {
    err << "quendar-db: " << message << "\n" << "Try 'quendar-db --help'.\n";
    // Handing back the status lets a caller refuse and leave in one return statement, before it
    // has read or written anything.
    return exitUsage;
}

void printDiagnostics(std::ostream& err, const std::vector<Diagnostic>& diagnostics) {
    for (const Diagnostic& d : diagnostics) err << formatDiagnostic(d) << "\n";
}

int countErrors(const std::vector<Diagnostic>& diagnostics, bool warnings) {
    int n = 0;
    // The flag picks which kind is counted: for two errors and three warnings, false gives 2 and
    // true gives 3.
    for (const Diagnostic& d : diagnostics) n += d.warning == warnings ? 1 : 0;
    return n;
}

// Only 1 takes the bare word, so 0 gives "0 findings". The word must be one that forms its plural
// with a plain s.
std::string plural(int n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

// An existing database folder holds only the installed files.
bool isInstalledEntry(const fs::path& relative, bool isDirectory) {
    // An empty parent path means the entry lies directly in the folder: "JSUM.BIN" can pass, but
    // "pages/JSUM.BIN" has the parent "pages" and is refused, as is any directory.
    return !isDirectory && relative.parent_path().empty() && isInstalledFileName(relative.string());
}

int buildCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 2) return usageError(err, "build needs SRC and DEST");
    const fs::path src = args[0];
    const fs::path dest = args[1];
    SourceReadResult read = readSourceFolder(src);
    const std::string findingsFile = (src / "findings.txt").string();
    // Texts are judged for wrapping only when the source was read without errors. The problems
    // join the reader's own diagnostics with the warning flag set, so one print shows both and the
    // error count in the refusal below leaves them out.
    if (!hasErrors(read.diagnostics)) {
        for (std::size_t i = 0; i < read.source.findings.size(); ++i) {
            const SourceFinding& f = read.source.findings[i];
            for (const std::string& problem : wrapProblems(f.text))
                read.diagnostics.push_back({findingsFile, f.line, true,
                                            "finding " + std::to_string(i + 1) + " (id \"" + f.id + "\"): " + problem});
        }
    }
    printDiagnostics(err, read.diagnostics);
    // This test has to stay ahead of installFolder: the message promises that DEST is unchanged,
    // which holds only while nothing has been installed yet.
    if (hasErrors(read.diagnostics)) {
        err << "quendar-db: build refused (" << plural(countErrors(read.diagnostics, false), "error") << "); "
            << dest.string() << " is unchanged\n";
        return exitFailed;
    }
    // isInstalledEntry tells installFolder which existing entries belong to a database, so that a
    // folder holding anything else is not replaced.
    installFolder(dest, installedFiles(read.source), isInstalledEntry);
    out << "built " << dest.string() << ": " << plural(static_cast<int>(read.source.findings.size()), "finding") << ", "
        << plural(static_cast<int>(read.source.references.size()), "reference") << ", "
        << plural(static_cast<int>(read.source.pages.size()), "page") << "\n";
    return exitOk;
}

int checkCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) return usageError(err, "check needs DIR");
    const CheckResult result = checkDatabase(args[0]);
    printDiagnostics(err, result.diagnostics);
    const int errors = countErrors(result.diagnostics, false);
    const int warnings = countErrors(result.diagnostics, true);
    // The summary goes to out and the diagnostics to err, so redirecting standard output keeps
    // just this line. Warnings are counted in it but do not stop the database from being called
    // sound.
    out << args[0] << ": " << plural(result.totalFindings, "finding") << ", " << plural(errors, "error") << ", "
        << plural(warnings, "warning") << (errors == 0 ? " - the database is sound\n" : "\n");
    // Only errors decide the status: a database with three warnings and no error still ends with
    // exitOk.
    return errors == 0 ? exitOk : exitFailed;
}

int dumpCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 2) return usageError(err, "dump needs DIR and OUT");
    const DumpResult result = dumpDatabase(args[0], args[1]);
    printDiagnostics(err, result.diagnostics);
    // The dumped files are held in result.files and reach OUT only through installFolder below, so
    // leaving here keeps an existing OUT as it was.
    if (hasErrors(result.diagnostics)) {
        err << "quendar-db: dump refused; " << args[1] << " is unchanged\n";
        return exitFailed;
    }
    installFolder(args[1], result.files, isSourceEntry);
    out << "dumped " << args[0] << " to " << args[1] << "\n";
    return exitOk;
}

// A whole number option value in [low, high].
bool readCount(const std::string& text, long low, long high, long& value) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would make a good number fail.
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    // Empty text needs its own test, because strtol then returns 0 with end at the terminator,
    // just as for a complete number. "12x" fails because end stops at the x. The value is written
    // even when the result is false, so callers must use it only after true.
    return !text.empty() && errno == 0 && *end == '\0' && value >= low && value <= high;
}

int generateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string folder;
    // Both stay at these defaults unless an option overwrites them; readCount takes a long by
    // reference, which is why findings is a long too.
    long seed = 1, findings = maxFindings;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--seed" || args[i] == "--findings") {
            if (i + 1 >= args.size()) return usageError(err, args[i] + " needs a number");
            const bool isSeed = args[i] == "--seed";
            // A seed may be 0 to 4294967295, the full range of 32 unsigned bits, and a finding
            // count 1 to maxFindings. So "--seed 0" is accepted and "--findings 0" is refused.
            if (!readCount(args[i + 1], isSeed ? 0 : 1, isSeed ? 4294967295L : maxFindings, isSeed ? seed : findings))
                return usageError(err, args[i] + ": \"" + args[i + 1] + "\" is not a number in range");
            // Steps over the number just read; otherwise the next round would take it for the
            // output folder.
            ++i;
        } else if (folder.empty()) {
            folder = args[i];
        } else {
            return usageError(err, "generate takes one folder");
        }
    }
    if (folder.empty()) return usageError(err, "generate needs OUT");
    // The ranges enforced by readCount are what let both casts keep their values.
    const DatabaseSource source = generateSource(static_cast<std::uint32_t>(seed), static_cast<int>(findings));
    installFolder(folder, sourceFiles(source), isSourceEntry);
    out << "generated " << folder << ": " << plural(static_cast<int>(findings), "finding") << " (seed " << seed << ")\n";
    return exitOk;
}

int searchCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    OutputFormat format = OutputFormat::Text;
    bool facets = false, formatGiven = false, optionsEnd = false;
    std::vector<std::string> rest;
    for (const std::string& a : args) {
        // Options are recognised anywhere before "--", even between terms, but only by their exact
        // spelling, so an excluding term such as "-age" falls through to rest.
        if (!optionsEnd && (a == "--csv" || a == "--json")) {
            // One flag serves both formats, so repeating the same one, as in "--csv --csv", is
            // refused as well.
            if (formatGiven) return usageError(err, "give one of --csv and --json");
            format = a == "--csv" ? OutputFormat::Csv : OutputFormat::Json;
            formatGiven = true;
        } else if (!optionsEnd && a == "--facets") {
            facets = true;
        } else if (!optionsEnd && a == "--") {
            // Only the first "--" is swallowed; from then on every argument, a second "--"
            // included, is taken as DIR or a term.
            optionsEnd = true;
        } else {
            rest.push_back(a);
        }
    }
    if (rest.size() < 2) return usageError(err, "search needs DIR and TERMS");
    std::string terms;
    // Puts back the blanks at which the shell split the terms: the arguments "math,", "-age" and
    // "9" become "math, -age 9". Commas alone separate terms, so the joining blank does not start
    // a new one.
    for (std::size_t i = 1; i < rest.size(); ++i) terms += (i > 1 ? " " : "") + rest[i];

    DescriptorCatalogue catalogue;
    buildCatalogue(catalogue, maxDescriptors);
    const IndexFiles db = loadIndexFiles(rest[0]);
    // Notes go to err, which keeps CSV and JSON on out well formed. An unknown term does not end
    // the search; the remaining terms still run.
    for (const std::string& term : unknownTerms(catalogue, terms))
        err << "quendar-db: note: \"" << term << "\" names no descriptor and is left out\n";
    const SearchResult result = runSearch(db, catalogue, terms);
    if (facets) {
        writeFacets(out, format, catalogue, db, terms, result);
    } else {
        // The finding records are read only for a listing, since facets are counted from the index
        // files alone.
        const std::vector<std::string> records = readFindingRecords(rest[0], db.totalFindings);
        writeSearch(out, format, catalogue, db, records, terms, result);
    }
    return exitOk;
}

int countCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    if (args.empty() || args.size() > 2) return usageError(err, "count needs DIR and at most one FILE");
    DescriptorCatalogue catalogue;
    buildCatalogue(catalogue, maxDescriptors);
    const IndexFiles db = loadIndexFiles(args[0]);
    // A FILE of "-" means standard input, the same as giving none.
    if (args.size() == 1 || args[1] == "-") {
        countLines(in, out, err, "<stdin>", catalogue, db);
        return exitOk;
    }
    // Binary mode hands the line ends over untranslated; countLines drops the CR of a CR LF
    // itself.
    std::ifstream file(args[1], std::ios::binary);
    // On some systems a directory opens as a stream and only its reads fail, which would look like
    // an empty file and end with success, so it is refused by name.
    if (!file || fs::is_directory(args[1])) throw ToolError(args[1] + ": cannot read it");
    countLines(file, out, err, args[1], catalogue, db);
    return exitOk;
}

}  // namespace

// Dispatches to the subcommand; every failure ends as a message and status 1.
int runTool(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    if (args.empty()) return usageError(err, "no command given");
    // This runs before the command is looked at, so "build --help" prints the text instead of
    // complaining about missing folders. Stopping at "--" lets a later "--help" be an ordinary
    // argument.
    for (const std::string& a : args) {
        if (a == "--") break;
        if (a == "--help") {
            out << usageText;
            return exitOk;
        }
    }
    const std::string& command = args[0];
    // The range is valid because an empty args has already been turned away above.
    std::vector<std::string> rest(args.begin() + 1, args.end());
    // "--" lets a path that looks like an option through; search reads it itself.
    if (command != "search")
        if (auto marker = std::find(rest.begin(), rest.end(), "--"); marker != rest.end()) rest.erase(marker);
    try {
        if (command == "build") return buildCommand(rest, out, err);
        if (command == "check") return checkCommand(rest, out, err);
        if (command == "dump") return dumpCommand(rest, out, err);
        if (command == "search") return searchCommand(rest, out, err);
        if (command == "count") return countCommand(rest, in, out, err);
        if (command == "generate") return generateCommand(rest, out, err);
        if (command == "help") {
            out << usageText;
            return exitOk;
        }
    } catch (const ToolError& e) {
        err << "quendar-db: " << e.what() << "\n";
        return exitFailed;
    } catch (const FatalError& e) {
        err << "quendar-db: " << errorMessage(e.code) << "\n";
        return exitFailed;
    } catch (const fs::filesystem_error& e) {
        // filesystem_error derives from std::exception, so this handler must stand before the
        // general one, which would otherwise catch it and lose the separate path and reason.
        err << "quendar-db: " << e.path1().string() << ": " << e.code().message() << "\n";
        return exitFailed;
    } catch (const std::exception& e) {
        err << "quendar-db: " << e.what() << "\n";
        return exitFailed;
    }
    // Each known command returns inside the try block and each handler returns as well, so only an
    // unmatched name gets here, with the usage status rather than the failure status.
    return usageError(err, "unknown command \"" + command + "\"");
}

}  // namespace quendar::db
