// The help texts, written out in full so that each reads as a page of its own.
#include "quendar-db/help_text.h"

#include <map>
#include <string>
#include <utility>

namespace quendar::db {

namespace {

// The commands are listed here by hand and again in commandTexts; neither list is made from the
// other, so a new command or a changed option has to be written in both. The same goes for values
// such as the default seed 1. The compiler joins the adjacent literals with nothing between them,
// so each line needs its own \n. The doubled backslash near the end prints \x1b as four visible
// characters; a single one would put the escape character itself into the help.
constexpr std::string_view toolText =
    "quendar-db, the database tool of QUENDAR: makes, checks and searches its databases.\n"
    "Usage: quendar-db COMMAND [OPTIONS] ARGUMENTS\n"
    "\n"
    "Commands:\n"
    "  build SRC DEST          build the database in folder DEST from the source folder SRC\n"
    "  check DIR               check a source folder (as build would) or an installed database\n"
    "  dump DIR OUT            write the installed database in DIR back to the source folder OUT\n"
    "  search DIR [TERMS...]   count and list the findings TERMS select (no TERMS: every finding)\n"
    "         --text WORDS     only findings whose text holds every word (whole words, any case)\n"
    "         --facets         count how many matches carry each descriptor instead of listing them\n"
    "         --csv, --json    write CSV or JSON instead of text\n"
    "         --exit-status    exit with status 1 when nothing matches\n"
    "  show DIR ID...          the findings with these identifiers (any case), in full (--csv, --json too)\n"
    "  count DIR [FILE]        one search a line from FILE (or standard input), one count a line out\n"
    "         --json           write one JSON document of every line's search and count\n"
    "  generate OUT            write a made-up source folder (--seed N, default 1; --findings N, default 820)\n"
    "\n"
    "Options:\n"
    "  -h,--help            show this help and exit; after a command, that command's help\n"
    "  --version            show the version and exit\n"
    "\n"
    "Options may stand before or after the arguments; \"--\" ends the options, so that\n"
    "a term such as -male (which excludes a descriptor) or a path beginning with \"-\"\n"
    "can follow it.\n"
    "\n"
    "TERMS are typed as in Search Mode: descriptor names, abbreviations or id numbers;\n"
    "each argument is a term of its own, and one argument may hold several separated\n"
    "by commas; a leading \"-\" excludes a descriptor (search DIR -- math \"-age 9\").\n"
    "A source folder holds findings.txt, references.txt and pages/*.txt, in UTF-8; an\n"
    "installed database holds JSUM.BIN, JINT.BIN, REFYR.BIN, DBFIND.DAT and the @*.OVL\n"
    "pages, in code page 437, the program's character set. build converts one to the\n"
    "other and refuses a character that code page has no form for; dump converts back.\n"
    "Everything written out (text, CSV, JSON, messages) is UTF-8; control characters\n"
    "from a database are shown as escapes such as \\x1b.\n"
    "\n"
    "Exit status: 0 on success, 1 when the command fails (a term that names no\n"
    "descriptor, or with --exit-status a search that finds nothing), 2 for a wrong\n"
    "command line.\n";

// Kept apart so that the line is the same for each command; commandHelp adds it after the
// command's own text. Its description starts after 23 characters, the column the options in
// commandTexts use too, and the two must stay in line. The tool's own help has a longer wording of
// this option and does not use it.
constexpr std::string_view helpOption = "  -h,--help            show this help and exit\n";

// Each pair is a command's name and its help without the help option. A text has to end inside its
// list of options with a line end, because helpOption is put straight after it: a command with no
// options of its own stops at "Options:\n", and the help line then becomes the only entry. The
// array takes its size from the entries, so another command needs no count changed. Limits named
// in the texts are plain words: the 820 of generate does not follow maxFindings, to which
// generateSource holds the count, so a change there means a change here.
constexpr std::pair<std::string_view, std::string_view> commandTexts[] = {
    {"build",
     "Usage: quendar-db build SRC DEST\n"
     "Build the database in folder DEST from the source folder SRC (findings.txt,\n"
     "references.txt and pages/*.txt). Each fault of the source is named with its\n"
     "file and line, and then nothing is written. An existing DEST is replaced as a\n"
     "whole, in one step, and only when it holds nothing but the files build writes\n"
     "there; the program's printed copies in it (PRINTER.TXT) are kept.\n"
     "\n"
     "Options:\n"},
    {"check",
     "Usage: quendar-db check DIR\n"
     "Check a source folder as build would, or an installed database as the program\n"
     "reads it, and say which of the two DIR is. Each fault is named with its file\n"
     "and line; the last line sums them up.\n"
     "\n"
     "Options:\n"},
    {"dump",
     "Usage: quendar-db dump DIR OUT\n"
     "Write the installed database in DIR back to the source folder OUT, so that\n"
     "building OUT gives the same files. OUT is written only where there is none,\n"
     "into an empty folder, or over a folder that dump or generate wrote and that\n"
     "nobody changed since (its .quendar-db.json lists what they wrote); any other\n"
     "folder is left as it is.\n"
     "\n"
     "Options:\n"},
    {"search",
     "Usage: quendar-db search [OPTIONS] DIR [TERMS...]\n"
     "Count and list the findings of the installed database DIR that TERMS (and\n"
     "--text) select. A term is typed as in Search Mode: a descriptor's name,\n"
     "abbreviation or id number, a leading \"-\" excluding it. Each argument is a\n"
     "term of its own, and one argument may hold several separated by commas; put\n"
     "\"--\" before a term that begins with \"-\". A term that names no descriptor is\n"
     "named on standard error and left out, and the exit status is then 1.\n"
     "With no TERMS at all (or only blank ones) every finding is selected: search\n"
     "DIR lists the whole database, --facets counts over all of it, and --text\n"
     "looks through every finding. (Search Mode, and count with it, shows 0 for an\n"
     "empty line.)\n"
     "\n"
     "Options:\n"
     "  --text WORDS         only findings whose text holds every one of these words\n"
     "                       (whole words, any case; may be given more than once)\n"
     "  --facets             count how many of the matches carry each descriptor,\n"
     "                       instead of listing them\n"
     "  --csv                write CSV (RFC 4180, UTF-8) instead of text\n"
     "  --json               write JSON instead of text\n"
     "  --exit-status        exit with status 1 when nothing matches\n"},
    {"show",
     "Usage: quendar-db show [OPTIONS] DIR ID...\n"
     "Show the findings of the installed database DIR that have these identifiers,\n"
     "as cited in \"(ID: M008, ...)\" and in any case: text, citation, descriptors\n"
     "and the full reference. An identifier that no finding has is named on\n"
     "standard error, and the exit status is then 1.\n"
     "\n"
     "Options:\n"
     "  --csv                write CSV (RFC 4180, UTF-8) instead of text\n"
     "  --json               write JSON instead of text\n"},
    {"count",
     "Usage: quendar-db count [OPTIONS] DIR [FILE]\n"
     "Read one search a line, typed as in Search Mode, from FILE or from standard\n"
     "input (FILE \"-\" or none), and write for each the count Search Mode shows\n"
     "(0 for an empty line). FILE is a file or a pipe, such as <(command). A line\n"
     "of more than 4096 bytes ends the run; a term that names no descriptor is\n"
     "named on standard error with its line. Either makes the exit status 1.\n"
     "\n"
     "With --json the output is one JSON document, {\"searches\": [...]}, with an\n"
     "object a line in input order:\n"
     "  line                 the line's number in the input, from 1\n"
     "  terms                the line as read (without its line end)\n"
     "  selection            the descriptors it selects: descriptor_id, abbr1 and\n"
     "                       excluded (true for a term with a leading \"-\")\n"
     "  unknown_terms        the terms that name no descriptor, left out\n"
     "  count                the count Search Mode shows for the line\n"
     "The document is written as the lines are read; when the run ends on an error\n"
     "it is left unclosed, so that it never reads as complete.\n"
     "\n"
     "Options:\n"
     "  --json               write one JSON document instead of a count a line\n"},
    {"generate",
     "Usage: quendar-db generate [OPTIONS] OUT\n"
     "Write a made-up source folder OUT, the same for the same seed. OUT is\n"
     "written only where dump would write it (see quendar-db dump --help).\n"
     "\n"
     "Options:\n"
     "  --seed N             the seed of the made-up findings (default 1)\n"
     "  --findings N         how many findings to make up, 1 to 820 (default 820)\n"},
};

}  // namespace

// The view is of a string literal, which lasts as long as the program, so a caller may keep it.
std::string_view toolHelp() { return toolText; }

// The command's text and the help option, which every command has.
std::string_view commandHelp(std::string_view command) {
    // Built once, on the first call, and only read afterwards. It has to be static because the
    // views returned below point into its strings; with a map made anew for each call they would
    // dangle as soon as the function returned. The values are whole strings since a view needs its
    // characters in one piece, and the text and the help option are two separate literals.
    static const std::map<std::string_view, std::string> texts = [] {
        // The keys can stay views: they refer to the literals in commandTexts, which outlive the
        // map.
        std::map<std::string_view, std::string> out;
        // Both parts are made strings before they are joined. If a name stood twice in
        // commandTexts, emplace would keep the first text and drop the second without a word.
        for (const auto& [name, text] : commandTexts) out.emplace(name, std::string(text) + std::string(helpOption));
        return out;
    }();
    // The whole name must match, case included: "build" is found, while "Build", "bui" and an
    // empty name are not.
    const auto it = texts.find(command);
    // No command's text is empty, since the help option is in each, so an empty result can only
    // mean an unknown name.
    return it == texts.end() ? std::string_view() : std::string_view(it->second);
}

}  // namespace quendar::db
