// The quendar-db command line, parsed strictly: an option or argument the
// tool does not know is a usage error (status 2) that names it. Paths are the
// user's own and are used as given, never through a shell; every folder the
// tool writes is first built beside its destination and then swapped in.
#include "quendar-db/cli.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include "quendar-db/database_check.h"
#include "quendar-db/installed_files.h"
#include "quendar-db/descriptor_input.h"
#include "quendar-db/dump_command.h"
#include "quendar-db/finding_wrap.h"
#include "quendar-db/generator.h"
#include "quendar-db/help_text.h"
#include "results/installed_database.h"
#include "io/fatal.h"
#include "quendar_version.h"
#include "results/references_page.h"
#include "search/catalogue.h"
#include "database/index_files.h"
#include "quendar-db/search_command.h"
#include "quendar-db/source_marker.h"
#include "quendar-db/source_reader.h"
#include "quendar-db/source_writer.h"
#include "results/text_encoding.h"
#include "results/text_fill.h"
#include "quendar-db/folder_install.h"
#include "quendar-db/tool_files.h"

namespace quendar::db {

namespace fs = std::filesystem;

namespace {

constexpr const char* toolName = "quendar-db";

// What the command line asked for.
struct Request {
    // Held here instead of marked required in CLI11, whose parse sees just the arguments before
    // "--": in "build -- a b" it would find SRC and DEST missing. checkRequired looks at this list
    // once the tail is taken. The pointers belong to the CLI::App and are valid as long as it
    // lives.
    std::vector<const CLI::Option*> required;  // arguments that must be given
    // All subcommands bind these same two fields, which works because exactly one subcommand is
    // accepted per run. The meaning differs by command: dump writes to second, while generate has
    // its OUT in first.
    std::string first, second;                 // DIR, SRC, OUT ... in command order
    std::vector<std::string> rest;             // TERMS, IDs
    std::vector<std::string> text;             // --text
    bool csv = false, json = false, facets = false, exitStatus = false;
    std::uint32_t seed = 1;
    int findings = maxFindings;
};

// The first maxMessagesOfAKind diagnostics of each kind, whatever their
// files, and after the last one shown how many more of its kind there were.
void printDiagnostics(std::ostream& err, const std::vector<Diagnostic>& diagnostics) {
    // The prefix keeps a warning and an error of the same messageKind apart, so each has its own
    // limit and its own total.
    const auto kindOf = [](const Diagnostic& d) { return (d.warning ? "w" : "e") + messageKind(d.message); };
    std::map<std::string, int> total, shown;
    // The totals need a pass of their own, since the "more" line comes right after the last
    // message shown, before the later ones are reached. A diagnostic stands for itself and for the
    // d.more others it speaks for.
    for (const Diagnostic& d : diagnostics) total[kindOf(d)] += 1 + d.more;
    for (const Diagnostic& d : diagnostics) {
        const std::string kind = kindOf(d);
        int& n = shown[kind];
        if (n == maxMessagesOfAKind) continue;
        err << formatDiagnostic(d) << "\n";
        // True once per kind, at the message that reaches the limit; the test above skips the
        // later ones. With a limit of 5 and a total of 12, the line after the fifth message would
        // say 7 more.
        if (++n == maxMessagesOfAKind && total[kind] > n)
            err << toolName << ": " << total[kind] - n << " more " << (d.warning ? "warnings" : "errors")
                << " of the kind above, not shown\n";
    }
}

int countOf(const std::vector<Diagnostic>& diagnostics, bool warnings) {
    int n = 0;
    // Counts what the diagnostics stand for, not the entries: one error with more = 3 adds 4. The
    // figures in the summaries can therefore exceed the number of messages printed.
    for (const Diagnostic& d : diagnostics) n += d.warning == warnings ? 1 + d.more : 0;
    return n;
}

// Zero takes the plural too: 0 gives "0 errors", 1 gives "1 error". The word must form its plural
// with a plain "s".
std::string plural(int n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

// A folder argument the tool writes: "-" would be a folder of that name.
void refuseDash(const std::string& folder, const char* what) {
    // Thrown as a CLI11 error so that runTool, which calls this while still handling the command
    // line, ends with the usage status and not with that of a failed command.
    if (folder == "-")
        throw CLI::ValidationError(std::string(what) + " \"-\": the tool writes a folder, not standard output");
}

// An existing database folder holds only the installed files.
bool isInstalledEntry(const fs::path& relative, bool isDirectory) {
    // An empty parent path means the entry lies directly in the folder: "JSUM.BIN" can pass,
    // "old/JSUM.BIN" has the parent "old" and does not, nor does a directory of an installed name.
    return !isDirectory && relative.parent_path().empty() && isInstalledFileName(relative.string());
}

// The source read as build reads it, with the listing's wrap warnings.
SourceReadResult readForBuild(const fs::path& src) {
    SourceReadResult read = readSourceFolder(src);
    const std::string findingsFile = (src / "findings.txt").string();
    // Wrapping is judged just for a source that was read without errors. The problems are added as
    // warnings, so they are printed but do not make build refuse the source or check fail it.
    if (!hasErrors(read.diagnostics)) {
        for (std::size_t i = 0; i < read.source.findings.size(); ++i) {
            const SourceFinding& f = read.source.findings[i];
            for (const std::string& problem : wrapProblems(f.text))
                read.diagnostics.push_back({findingsFile, f.line, true,
                                            "finding " + std::to_string(i + 1) + " (id \"" + f.id + "\"): " + problem});
        }
    }
    return read;
}

int buildCommand(const Request& r, std::ostream& out, std::ostream& err) {
    const fs::path src = r.first, dest = r.second;
    const SourceReadResult read = readForBuild(src);
    // Warnings are shown even when the build goes ahead. The test for errors must stay before
    // installFolder, as the refusal message promises that the destination is unchanged.
    printDiagnostics(err, read.diagnostics);
    if (hasErrors(read.diagnostics)) {
        err << toolName << ": build refused (" << plural(countOf(read.diagnostics, false), "error") << "); "
            << visiblePath(dest.string()) << " is unchanged\n";
        return exitFailed;
    }
    installFolder(dest, installedFiles(read.source), isInstalledEntry);
    out << "built " << visiblePath(dest.string()) << ": "
        << plural(static_cast<int>(read.source.findings.size()), "finding") << ", "
        << plural(static_cast<int>(read.source.references.size()), "reference") << ", "
        << plural(static_cast<int>(read.source.pages.size()), "page") << "\n";
    return exitOk;
}

// The kind of folder: a source has findings.txt, an installed database JSUM.BIN.
enum class FolderKind { Source, Installed, Unknown };

FolderKind kindOf(const fs::path& folder) {
    std::error_code ec;
    // The order decides for a folder that holds both kinds of file: it counts as a source.
    // symlink_status does not follow links, so a dangling link still counts as present, and a
    // status that cannot be read counts as absent.
    if (fs::exists(fs::symlink_status(folder / "findings.txt", ec))) return FolderKind::Source;
    // One index file, or DBFIND.DAT alone, is enough. A database that has lost some of its files
    // still goes to checkDatabase, which reports the missing ones, instead of being turned away as
    // an unknown folder.
    for (std::string_view name : indexFileNames)
        if (fs::exists(fs::symlink_status(folder / name, ec))) return FolderKind::Installed;
    if (fs::exists(fs::symlink_status(folder / "DBFIND.DAT", ec))) return FolderKind::Installed;
    return FolderKind::Unknown;
}

int checkCommand(const Request& r, std::ostream& out, std::ostream& err) {
    const fs::path folder = r.first;
    if (const std::string problem = folderProblem(folder); !problem.empty())
        throw ToolError(folder.string() + ": " + problem);
    const FolderKind kind = kindOf(folder);
    if (kind == FolderKind::Unknown)
        throw ToolError(folder.string() +
                        ": neither a source folder (no findings.txt) nor an installed database (no JSUM.BIN)");
    std::vector<Diagnostic> diagnostics;
    int findings = 0;
    if (kind == FolderKind::Source) {
        // The same reading as buildCommand does, so both commands judge a source by the same
        // diagnostics.
        const SourceReadResult read = readForBuild(folder);
        diagnostics = read.diagnostics;
        findings = static_cast<int>(read.source.findings.size());
    } else {
        const CheckResult result = checkDatabase(folder);
        diagnostics = result.diagnostics;
        findings = result.totalFindings;
    }
    printDiagnostics(err, diagnostics);
    // The exit status rests on errors alone; a folder with nothing but warnings ends with exitOk.
    const int errors = countOf(diagnostics, false);
    out << visiblePath(folder.string()) << ": "
        << (kind == FolderKind::Source ? "source folder, " : "installed database, ") << plural(findings, "finding")
        << ", " << plural(errors, "error") << ", " << plural(countOf(diagnostics, true), "warning");
    if (errors == 0) out << (kind == FolderKind::Source ? " - build would accept it" : " - the database is sound");
    out << "\n";
    return errors == 0 ? exitOk : exitFailed;
}

int dumpCommand(const Request& r, std::ostream& out, std::ostream& err) {
    // OUT is looked at before the database is read, so that a destination that cannot be replaced
    // is found before the work of the dump is done.
    checkSourceReplaceable(r.second);
    const DumpResult result = dumpDatabase(r.first, r.second);
    printDiagnostics(err, result.diagnostics);
    if (hasErrors(result.diagnostics)) {
        err << toolName << ": dump refused; " << visiblePath(r.second) << " is unchanged\n";
        return exitFailed;
    }
    // Reached only without errors. The whole content is already in result.files, so nothing is
    // read from the database while the folder is being installed.
    installFolder(r.second, withSourceMarker(result.files, "dump"), isSourceEntry);
    out << "dumped " << visiblePath(r.first) << " to " << visiblePath(r.second) << "\n";
    return exitOk;
}

int generateCommand(const Request& r, std::ostream& out) {
    checkSourceReplaceable(r.first);
    // Neither number is checked here: the ranges set in describe have already limited the count to
    // 1 to maxFindings and the seed to 32 bits.
    const DatabaseSource source = generateSource(r.seed, r.findings);
    installFolder(r.first, withSourceMarker(sourceFiles(source), "generate"), isSourceEntry);
    out << "generated " << visiblePath(r.first) << ": " << plural(r.findings, "finding") << " (seed " << r.seed
        << ")\n";
    return exitOk;
}

OutputFormat formatOf(const Request& r) {
    // The order of the tests does not matter, since addFormats makes --csv and --json exclude each
    // other.
    return r.csv ? OutputFormat::Csv : r.json ? OutputFormat::Json : OutputFormat::Text;
}

// A text typed on the command line, in the database's character set.
std::string typed(const std::string& utf8, const char* what) {
    // Called while a command runs, after the parse is over. The CLI11 error still leads to the
    // usage status, because runTool catches that type around the commands as well.
    const Cp437Text text = utf8ToCp437(utf8);
    if (text.problem)
        throw CLI::ValidationError(std::string(what) + " " + visiblePath(quotedInput(utf8)) + ": " +
                                   text.problem->message);
    return text.bytes;
}

// The index of the installed database DIR. A source folder in its place
// is named as one, with the command that makes a database of it.
IndexFiles loadDatabase(const fs::path& folder) {
    std::error_code ec;
    const bool source = fs::exists(fs::symlink_status(folder / "findings.txt", ec));
    // A folder with both findings.txt and JSUM.BIN is loaded as a database here, although kindOf
    // calls it a source. A folder with neither passes this test and is left to loadInstalledIndex.
    if (source && !fs::exists(fs::symlink_status(folder / "JSUM.BIN", ec)))
        throw ToolError(folder.string() + ": is a source folder (findings.txt), not an installed database; " +
                        "build it first: " + toolName + " build SRC DEST");
    return loadInstalledIndex(folder);
}

int searchCommand(const Request& r, std::ostream& out, std::ostream& err) {
    std::string terms;
    // Separate arguments are joined with commas into one search line: the arguments A and B give
    // "A,B", the same as a single argument "A,B".
    for (std::size_t i = 0; i < r.rest.size(); ++i) terms += (i > 0 ? "," : "") + typed(r.rest[i], "term");
    std::vector<std::string> words;
    // Several --text options, and several words within one, end up in a single list: --text "a b"
    // --text c asks for three words. If the list stays empty, no text filter is applied.
    for (const std::string& t : r.text)
        for (const std::string& w : textWords(typed(t, "--text"))) words.push_back(w);

    DescriptorCatalogue catalogue;
    buildCatalogue(catalogue, maxDescriptors);
    const IndexFiles db = loadDatabase(r.first);
    // Unknown terms are reported but do not stop the search; they make the exit status 1 at the
    // end, even when the other terms match something.
    const std::vector<std::string> unknown = unknownTerms(catalogue, terms);
    for (const std::string& term : unknown)
        err << toolName << ": " << visibleText(quotedInput(trimBlanks(term)))
            << " names no descriptor; the search leaves it out\n";
    // No term at all selects every finding (terms that name nothing select none).
    const bool noTerm = holdsNoTerm(terms);
    SearchResult result = noTerm ? everyFinding(db) : runSearch(db, catalogue, terms);
    std::vector<std::string> records;
    // The records are needed for the listing and for the text filter. --facets without words works
    // from the index alone, so the record file is not read for it.
    if (!r.facets || !words.empty()) records = readFindingRecords(r.first, db.totalFindings);
    // When terms were given and selected nothing, the filter is skipped; without terms it runs
    // whatever result.selection holds. It must come before the output and the exit status, which
    // both use the filtered result.
    if (!words.empty() && (noTerm || !result.selection.empty())) filterByText(result, records, words);
    if (r.facets) {
        writeFacets(out, formatOf(r), catalogue, db, terms, result);
    } else {
        const ReferenceCitations citations = referenceCitations(r.first);
        writeSearch(out, formatOf(r), {catalogue, db, records, citations}, terms, result);
    }
    // An unknown term gives status 1 in any case; finding nothing does so only with --exit-status.
    // A plain search without matches therefore ends with exitOk.
    return !unknown.empty() || (r.exitStatus && result.count == 0) ? exitFailed : exitOk;
}

int showCommand(const Request& r, std::ostream& out, std::ostream& err) {
    DescriptorCatalogue catalogue;
    buildCatalogue(catalogue, maxDescriptors);
    const IndexFiles db = loadDatabase(r.first);
    const std::vector<std::string> records = readFindingRecords(r.first, db.totalFindings);
    std::vector<int> findings;
    std::vector<std::string> missing;
    // Findings are listed in the order asked. If several records share an id, all of them are
    // taken, and an id given twice is listed twice. One missing id does not hold back the others:
    // it is noted, and the status becomes 1.
    for (const std::string& asked : r.rest) {
        const std::string id = trimBlanks(typed(asked, "ID"));
        const std::vector<int> found = findingsWithId(records, id);
        findings.insert(findings.end(), found.begin(), found.end());
        if (found.empty()) missing.push_back(id);
    }
    const ReferenceCitations citations = referenceCitations(r.first);
    writeShow(out, formatOf(r), {catalogue, db, records, citations}, findings, missing);
    for (const std::string& id : missing)
        err << toolName << ": no finding has the id " << visibleText(quotedInput(id)) << "\n";
    return missing.empty() ? exitOk : exitFailed;
}

int countCommand(const Request& r, std::istream& in, std::ostream& out, std::ostream& err) {
    DescriptorCatalogue catalogue;
    buildCatalogue(catalogue, maxDescriptors);
    const IndexFiles db = loadDatabase(r.first);
    bool known = true;
    // An empty name here means that FILE was not given, because refuseEmptyPaths has already
    // turned down an explicit "".
    if (r.second.empty() || r.second == "-") {
        known = countLines(in, out, err, "<stdin>", catalogue, db, r.json);
    } else {
        // The buffer is declared before the stream that reads through it and so outlives it. A
        // stream shows a failed read like the end of the input, so the callback asks the buffer
        // for its error number and turns a failure into a ToolError.
        DescriptorInput input(openStream(r.second));
        std::istream lines(&input);
        known = countLines(lines, out, err, r.second, catalogue, db, r.json, [&] {
            if (input.error() != 0) throw ToolError(r.second + ": cannot read: " + std::strerror(input.error()));
        });
    }
    return known ? exitOk : exitFailed;
}

// The format flags of search and show.
void addFormats(CLI::App& command, Request& r) {
    auto* csv = command.add_flag("--csv", r.csv, "write CSV (RFC 4180, UTF-8)");
    auto* json = command.add_flag("--json", r.json, "write JSON");
    // Giving both flags is a parse error. count has no CSV form and adds its own --json instead of
    // using this function.
    csv->excludes(json);
}

// Every command, its arguments and options, on one parser.
void describe(CLI::App& app, Request& r) {
    app.description("quendar-db: makes, checks and searches QUENDAR databases");
    app.name(toolName);
    app.set_version_flag("--version", std::string(toolName) + " " + QUENDAR_RELEASE_VERSION,
                         "print the version and exit");
    app.require_subcommand(1, 1);
    // What a subcommand does not know is not handed up to the main parser: "build --version" is an
    // unknown option, not a request for the version.
    app.fallthrough(false);

    auto* build = app.add_subcommand("build", "build the database in folder DEST from the source folder SRC");
    r.required.push_back(build->add_option("SRC", r.first, "the source folder (findings.txt, references.txt, pages/)"));
    r.required.push_back(build->add_option("DEST", r.second, "the database folder to make or replace"));

    auto* check = app.add_subcommand("check", "check a source folder as build would, or an installed database");
    r.required.push_back(check->add_option("DIR", r.first, "a source folder or an installed database"));

    auto* dump = app.add_subcommand("dump", "write the installed database in DIR back to the source folder OUT");
    r.required.push_back(dump->add_option("DIR", r.first, "the installed database"));
    r.required.push_back(dump->add_option("OUT", r.second, "the source folder to make or replace"));

    auto* search = app.add_subcommand("search", "count and list the findings that TERMS (and --text) select");
    r.required.push_back(search->add_option("DIR", r.first, "the installed database"));
    // Not put in r.required: a search without terms is valid and starts from every finding.
    search->add_option("TERMS", r.rest,
                       "descriptor terms as typed in Search Mode (put -- before one that begins with -)");
    // Without these limits a list option would also swallow the arguments after it. In search DIR
    // --text "a b" TERM the option takes "a b" and TERM stays a positional argument; take_all lets
    // the option be repeated.
    search->add_option("--text", r.text, "only findings whose text holds every one of these words")
        ->type_name("WORDS")
        ->expected(1)
        ->allow_extra_args(false)
        ->take_all();
    search->add_flag("--facets", r.facets, "count how many of the matches carry each descriptor");
    search->add_flag("--exit-status", r.exitStatus, "exit with status 1 when nothing matches");
    addFormats(*search, r);

    auto* show = app.add_subcommand(
        "show", "the findings with these identifiers, with text, citation, descriptors and reference");
    r.required.push_back(show->add_option("DIR", r.first, "the installed database"));
    r.required.push_back(show->add_option("ID", r.rest, "finding identifiers as cited, e.g. M008"));
    addFormats(*show, r);

    auto* count = app.add_subcommand("count", "one search a line from FILE (or standard input), one count a line out");
    r.required.push_back(count->add_option("DIR", r.first, "the installed database"));
    count->add_option("FILE", r.second, "the searches, one a line (\"-\" or none: standard input)");
    count->add_flag("--json", r.json, "write one JSON document of every line's search and count");

    auto* generate = app.add_subcommand("generate", "write a made-up source folder");
    r.required.push_back(generate->add_option("OUT", r.first, "the source folder to make or replace"));
    generate->add_option("--seed", r.seed, "the seed of the made-up findings (default 1)")
        ->check(CLI::Range(0u, 4294967295u));
    // The help text spells out the limit and the default, while the check and the field in Request
    // use maxFindings; a change of the constant needs a change of the words too.
    generate->add_option("--findings", r.findings, "how many findings (1 to 820, default 820)")
        ->check(CLI::Range(1, maxFindings));
}

// "--" ends the options: the arguments after it fill the command's
// arguments in order, the way the ones before it did.
void takeAfterOptions(CLI::App& command, const std::vector<std::string>& tail) {
    std::size_t next = 0;
    // For "search DIR -- -X Y", DIR is already filled and is passed over, then TERMS takes both
    // "-X" and "Y". For "build -- a b", SRC takes "a" and stops, and DEST takes "b".
    for (CLI::Option* option : command.get_options([](const CLI::Option* o) { return o->get_positional(); })) {
        const bool many = option->get_items_expected_max() > 1;
        // A single-valued argument that is already filled must not get a second value. A list is
        // open to more, so in "search DIR A -- -B" the tail is added to the A that the parse
        // found.
        if ((!many && option->count() > 0) || next == tail.size()) continue;
        while (next < tail.size()) {
            option->add_result(tail[next++]);
            if (!many) break;
        }
        // The parse has already copied its values into the Request, so an option that got more
        // results must be run again for its field to hold them.
        option->run_callback();
    }
    // Arguments left when all positions are filled are an error, just as surplus ones before "--"
    // are: "build a b -- c" is refused because of "c".
    if (next < tail.size())
        throw CLI::ExtrasError(std::vector<std::string>(tail.begin() + static_cast<long>(next), tail.end()));
}

// A required argument that neither part of the command line gave.
void checkRequired(const Request& r, const CLI::App& command) {
    // r.required holds the arguments of all subcommands, so the loop goes over the chosen
    // command's own options and looks each one up. It must run after takeAfterOptions, or values
    // given after "--" would count as missing.
    for (const CLI::Option* option : command.get_options())
        if (option->count() == 0 && std::find(r.required.begin(), r.required.end(), option) != r.required.end())
            throw CLI::RequiredError(option->get_name());
}

// A path argument given as "" names nothing: a wrong command line.
void refuseEmptyPaths(const CLI::App& command) {
    // Matched by the argument's name, so a new path argument has to be listed here. TERMS and ID
    // are left out, as they are not paths.
    static const std::vector<std::string> paths = {"SRC", "DEST", "DIR", "OUT", "FILE"};
    for (const CLI::Option* option : command.get_options([](const CLI::Option* o) { return o->get_positional(); }))
        for (const std::string& value : option->results())
            if (value.empty() && std::find(paths.begin(), paths.end(), option->get_name()) != paths.end())
                throw CLI::ValidationError(option->get_name() + " is empty; it names no " +
                                           (option->get_name() == "FILE" ? "file" : "folder"));
}

// A message with each long argument in it cut to what a message quotes.
std::string clipArguments(std::string message, const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        // This also passes over empty arguments, for which find would match at every position of
        // the message.
        if (arg.size() <= maxQuotedBytes) continue;
        const std::string clipped = quotedInput(arg);
        // The search goes on behind the inserted text, so a replacement is not itself searched and
        // the loop comes to an end.
        for (std::size_t at = message.find(arg); at != std::string::npos; at = message.find(arg, at + clipped.size()))
            message.replace(at, arg.size(), clipped);
    }
    return message;
}

// The error of a parse as one line.
std::string usageMessage(const CLI::Error& e) {
    std::string message = e.what();
    // This relies on CLI11's own wording for one unexpected argument. Were that wording to change,
    // the hint would be missing but the message would still be printed.
    if (message.find("argument was not expected: -") != std::string::npos)
        message += " (no such option; put -- before a term or path that begins with \"-\")";
    return message;
}

}  // namespace

// Parses the command line, then runs the command; every failure of a command
// ends as a message and status 1.
int runTool(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    // The options write into r and r.required points into app, so both must live until the command
    // has run.
    CLI::App app;
    Request r;
    describe(app, r);
    std::string command;
    try {
        // Only what stands before the first "--" goes to CLI11. From search, db, --, -x the parser
        // gets db, search (reversed), and takeAfterOptions gets -x. Without "--" the marker is the
        // end and the parser gets everything.
        const auto marker = std::find(args.begin(), args.end(), "--");
        std::vector<std::string> reversed(std::make_reverse_iterator(marker),
                                          args.rend());  // CLI11 takes them last first
        app.parse(reversed);
        // A parse that succeeds has exactly one subcommand, as describe requires, so front() has
        // an element.
        CLI::App& chosen = *app.get_subcommands().front();
        if (marker != args.end()) takeAfterOptions(chosen, std::vector<std::string>(marker + 1, args.end()));
        checkRequired(r, chosen);
        refuseEmptyPaths(chosen);
        command = chosen.get_name();
        if (command == "build") refuseDash(r.second, "DEST");
        if (command == "dump") refuseDash(r.second, "OUT");
        if (command == "generate") refuseDash(r.first, "OUT");
    } catch (const CLI::CallForHelp&) {
        // Help and version arrive as exceptions derived from CLI::Error, so their handlers must
        // stand before the general one, which would report them as usage errors.
        const auto chosen = app.get_subcommands();
        out << (chosen.empty() ? toolHelp() : commandHelp(chosen.front()->get_name()));
        return exitOk;
    } catch (const CLI::CallForVersion& e) {
        out << e.what() << "\n";
        return exitOk;
    } catch (const CLI::Error& e) {
        const auto chosen = app.get_subcommands();
        std::string message = usageMessage(e);
        // With no command recognised, the first argument tells the user more than CLI11's message:
        // "frob" becomes an unknown command, "--frob" no such option. An empty command line or a
        // leading "--" keeps the parser's message.
        if (chosen.empty() && !args.empty() && args[0] != "--")
            message =
                args[0].starts_with("-") ? "no such option: " + args[0] : "unknown command " + quotedInput(args[0]);
        // Clipping comes first because it looks for the arguments exactly as typed, which may no
        // longer be found once visiblePath has rewritten the message.
        err << toolName << ": " << visiblePath(clipArguments(message, args)) << "\n"
            << "Try '" << toolName << (chosen.empty() ? "" : " " + chosen.front()->get_name()) << " --help'.\n";
        return exitUsage;
    }
    try {
        if (command == "build") return buildCommand(r, out, err);
        if (command == "check") return checkCommand(r, out, err);
        if (command == "dump") return dumpCommand(r, out, err);
        if (command == "search") return searchCommand(r, out, err);
        if (command == "show") return showCommand(r, out, err);
        if (command == "count") return countCommand(r, in, out, err);
        // The parser lets through no other name, so what is left is generate. A new subcommand
        // needs its own line above, or it would run generate.
        return generateCommand(r, out);
    } catch (const CLI::Error& e) {
        err << toolName << ": " << visiblePath(clipArguments(e.what(), args)) << "\n"
            << "Try '" << toolName << " " << command << " --help'.\n";
        return exitUsage;
    } catch (const ToolError& e) {
        err << toolName << ": " << visiblePath(clipArguments(e.what(), args)) << "\n";
        return exitFailed;
    } catch (const FatalError& e) {
        err << toolName << ": " << errorMessage(e.code) << "\n";
        return exitFailed;
    } catch (const fs::filesystem_error& e) {
        // Built from the path and the error code rather than from what(). This handler must stay
        // before the one for std::exception, from which filesystem_error derives.
        err << toolName << ": " << visiblePath(clipArguments(e.path1().string(), args)) << ": " << e.code().message()
            << "\n";
        return exitFailed;
    } catch (const std::exception& e) {
        err << toolName << ": " << visiblePath(e.what()) << "\n";
        return exitFailed;
    }
}

}  // namespace quendar::db
