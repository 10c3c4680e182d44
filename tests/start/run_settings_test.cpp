// The command line and environment of quendar: the database folder, the
// printer destination, --help and --version, and what is refused with a
// usage line and exit status 2.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "io/shown_text.h"
#include "start/run_settings.h"
#include "start/version.h"
#include "support/temp_dir.h"

namespace quendar {
namespace {

using quendar::testing::TempDir;
using quendar::testing::writeFile;

// Gives readRunSettings a made-up command line and environment and checks what comes back: either
// settings, or text for standard output or standard error with an exit status. Here read builds
// the argument array and a lookup function over the map, so the real environment of the test run
// plays no part. The folders are real ones in temporary directories, because the settings are
// checked against the file system. Most tests are tables of such command lines with the result
// expected for each.
struct CommandLine {
    std::vector<std::string> args;
    std::map<std::string, std::string> environment;

    SettingsOutcome read() const {
        std::vector<const char*> argv{"quendar"};
        for (const std::string& a : args) argv.push_back(a.c_str());
        auto lookup = [this](const char* name) -> std::optional<std::string> {
            auto it = environment.find(name);
            if (it == environment.end()) return std::nullopt;
            return it->second;
        };
        return readRunSettings(static_cast<int>(argv.size()), argv.data(), lookup, "PRINTER.TXT");
    }
};

TEST(RunSettings, DefaultsAreTheCurrentFolderAndItsPrinterFile) {
    const SettingsOutcome o = CommandLine{}.read();
    // Stops the test when there are no settings, since the lines after it read through the
    // optional.
    ASSERT_TRUE(o.settings);
    EXPECT_EQ(o.settings->databaseFolder, ".");
    EXPECT_EQ(o.settings->printer.kind, PrinterDestination::Kind::File);
    EXPECT_EQ(o.settings->printer.target, "PRINTER.TXT");
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
}

// Which setting wins: the command line over the environment over the default.
TEST(RunSettings, CommandLineThenEnvironmentThenDefault) {
    // Two real folders, so that a result shows which source won; a folder that does not exist
    // would be refused before that could be seen.
    TempDir a, b;
    const std::string fileA = (a.path / "P.TXT").string();
    const std::string fileB = (b.path / "Q.TXT").string();
    struct Case {
        CommandLine run;
        std::string folder;
        std::string printer;
    };
    // An empty environment variable counts as not set and gives the default, while an empty value
    // on the command line is refused, as the next test shows. The row with both -d and QUENDAR_DB
    // names a different folder in each, and a.path from the command line must win.
    const std::vector<Case> cases = {
        {{{"-d", a.path.string()}, {}}, a.path.string(), "PRINTER.TXT"},
        {{{"--database", a.path.string()}, {}}, a.path.string(), "PRINTER.TXT"},
        {{{"--database=" + a.path.string()}, {}}, a.path.string(), "PRINTER.TXT"},
        {{{}, {{"QUENDAR_DB", b.path.string()}}}, b.path.string(), "PRINTER.TXT"},
        {{{"-d", a.path.string()}, {{"QUENDAR_DB", b.path.string()}}}, a.path.string(), "PRINTER.TXT"},
        {{{}, {{"QUENDAR_DB", ""}, {"QUENDAR_PRINTER", ""}}}, ".", "PRINTER.TXT"},
        {{{"-p", fileA}, {}}, ".", fileA},
        {{{"--printer", fileA}, {{"QUENDAR_PRINTER", fileB}}}, ".", fileA},
        {{{}, {{"QUENDAR_PRINTER", fileB}}}, ".", fileB},
        {{{"-p", "/dev/null"}, {}}, ".", "/dev/null"},
    };
    for (const Case& c : cases) {
        const SettingsOutcome o = c.run.read();
        // Prints the refusal text when a row that should be accepted is not.
        ASSERT_TRUE(o.settings) << o.err;
        EXPECT_EQ(o.settings->databaseFolder, c.folder);
        EXPECT_EQ(o.settings->printer.kind, PrinterDestination::Kind::File);
        EXPECT_EQ(o.settings->printer.target, c.printer);
    }
}

// Everything refused is refused before a terminal is taken: exit status 2,
// the reason and the usage line on standard error, nothing on standard output.
TEST(RunSettings, RefusedWithUsageLineAndStatusTwo) {
    TempDir dir;
    const std::string missing = (dir.path / "missing").string();
    // A plain file, used where a folder is expected; it exists, so the reason must be "not a
    // folder" and not that it is missing.
    writeFile(dir.path / "plain", "x");
    struct Case {
        CommandLine run;
        std::string reason;
    };
    // The environment is checked as strictly as the command line: a missing folder or a lone "|"
    // is refused from either. For a printer file it is the folder around it that must exist, since
    // PRINTER.TXT itself need not. A command of blanks alone counts as no command. The escape byte
    // in a folder name must be shown as \x1b, so that the message cannot drive the terminal.
    const std::vector<Case> cases = {
        {{{"stray"}, {}}, "not expected: stray"},
        {{{"--bogus"}, {}}, "not expected: --bogus"},
        {{{"-x"}, {}}, "not expected: -x"},
        {{{"-d"}, {}}, "--database"},
        {{{"-d", missing}, {}},
         "database folder " + missing + ": No such file or directory (use -d DIR or QUENDAR_DB)"},
        {{{}, {{"QUENDAR_DB", missing}}}, "database folder " + missing + ": No such file or directory"},
        {{{"-d", (dir.path / "plain").string()}, {}}, "not a folder"},
        {{{"-d", ""}, {}}, "the database folder is empty"},
        {{{"-p", (dir.path / "missing" / "PRINTER.TXT").string()}, {}},
         "printer " + missing + "/PRINTER.TXT: folder " + missing + ": No such file or directory"},
        {{{"-p", dir.path.string()}, {}}, "is a folder"},
        {{{"-p", ""}, {}}, "the printer destination is empty"},
        {{{"-p", "|"}, {}}, "'|' names no command"},
        {{{"-p", "|   "}, {}}, "'|' names no command"},
        {{{}, {{"QUENDAR_PRINTER", "|"}}}, "'|' names no command"},
        {{{"-d", "bad\033[2Jname"}, {}}, "database folder bad\\x1b[2Jname"},
        {{{"--printer-encoding"}, {}}, "--printer-encoding needs cp437 or utf-8"},
        {{{"--printer-encoding", "latin1"}, {}}, "printer encoding latin1 is not known (use cp437 or utf-8)"},
        {{{}, {{"QUENDAR_PRINTER_ENCODING", "utf-16"}}}, "printer encoding utf-16 is not known"},
    };
    for (const Case& c : cases) {
        const SettingsOutcome o = c.run.read();
        EXPECT_FALSE(o.settings) << c.reason;
        EXPECT_EQ(o.exitStatus, 2) << c.reason;
        EXPECT_EQ(o.out, "") << c.reason;
        EXPECT_TRUE(o.err.starts_with("quendar: ")) << o.err;
        // The reason may be just a part of the message, so some rows give the full text and others
        // a few telling words.
        EXPECT_NE(o.err.find(c.reason), std::string::npos) << o.err;
        // The usage line must come last and on its own line, whatever the reason before it.
        EXPECT_TRUE(
            o.err.ends_with("\nUsage: quendar [-d DIR] [-p DEST] [--printer-encoding cp437|utf-8] [--help] "
                            "[--version]\n"))
            << o.err;
    }
}

// The printer encoding: the code page unless the command line or the
// environment asks for UTF-8; the command line wins.
TEST(RunSettings, PrinterEncodingFromTheCommandLineOrTheEnvironment) {
    struct Case {
        CommandLine run;
        PrinterEncoding encoding;
    };
    // The name is taken in more than one spelling: "UTF8" means the same as "utf-8". In the fourth
    // row the two sources disagree and the command line wins, and an empty variable again means
    // the default.
    const Case cases[] = {
        {{{}, {}}, PrinterEncoding::Cp437},
        {{{"--printer-encoding", "utf-8"}, {}}, PrinterEncoding::Utf8},
        {{{"--printer-encoding=UTF8"}, {}}, PrinterEncoding::Utf8},
        {{{"--printer-encoding", "cp437"}, {{"QUENDAR_PRINTER_ENCODING", "utf-8"}}}, PrinterEncoding::Cp437},
        {{{}, {{"QUENDAR_PRINTER_ENCODING", "utf-8"}}}, PrinterEncoding::Utf8},
        {{{}, {{"QUENDAR_PRINTER_ENCODING", ""}}}, PrinterEncoding::Cp437},
    };
    for (const Case& c : cases) {
        const SettingsOutcome o = c.run.read();
        ASSERT_TRUE(o.settings) << o.err;
        EXPECT_EQ(o.settings->printerEncoding, c.encoding);
    }
}

// Whether the database folder was named, for the line that suggests the
// installed sample database only when it was not.
TEST(RunSettings, SaysWhetherTheDatabaseFolderWasNamed) {
    TempDir a;
    // No option and no variable: the folder "." is then a default and not a choice, so
    // databaseNamed stays false.
    EXPECT_FALSE(CommandLine{}.read().settings->databaseNamed);
    // The outer parentheses keep the macro from taking the commas inside the braces as separators
    // between its arguments.
    EXPECT_TRUE((CommandLine{{"-d", a.path.string()}, {}}.read().settings->databaseNamed));
    EXPECT_TRUE((CommandLine{{}, {{"QUENDAR_DB", a.path.string()}}}.read().settings->databaseNamed));
}

TEST(RunSettings, HelpAndVersionGoToStandardOutput) {
    const SettingsOutcome help = CommandLine{{"--help"}, {}}.read();
    // Empty settings with exit status 0 mean that the program is done and should end without an
    // error, in contrast to the refusals with status 2.
    EXPECT_FALSE(help.settings);
    EXPECT_EQ(help.exitStatus, 0);
    // Looks for the parts that must be named and leaves the rest of the help text free to change.
    for (const char* part :
         {"-d,--database DIR", "-p,--printer DEST", "--version", "QUENDAR_DB", "QUENDAR_PRINTER", "|COMMAND"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    const SettingsOutcome shortHelp = CommandLine{{"-h"}, {}}.read();
    // Both spellings must give the very same text, not just similar help.
    EXPECT_EQ(shortHelp.out, help.out);

    const SettingsOutcome version = CommandLine{{"--version"}, {}}.read();
    EXPECT_FALSE(version.settings);
    EXPECT_EQ(version.exitStatus, 0);
    // The release version comes from the program's own constant, so a new release needs no change
    // here, while the second line is fixed text.
    EXPECT_EQ(version.out,
              std::string("quendar ") + releaseVersion + "\nTOLV Information Retrieval System, version 1.16\n");
    EXPECT_EQ(version.err, "");
}

TEST(RunSettings, ShownTextEscapesControlBytes) {
    EXPECT_EQ(shownText("plain/path"), "plain/path");
    // The length is given because a string made from the literal alone would end at the zero byte
    // and lose the "b".
    EXPECT_EQ(shownText(std::string("a\0b", 3)), "a\\x00b");
    // A backslash of the input passes through single, while the control bytes around it, 0x7f
    // included, become \x and two hex digits.
    EXPECT_EQ(shownText("\033]0;x\007\\\x7f"), "\\x1b]0;x\\x07\\\\x7f");
    // This works because backslashes are not doubled: the first pass leaves no control bytes, so
    // the second finds nothing to change. Doubling them would make a text grow each time it is
    // shown.
    EXPECT_EQ(shownText(shownText("back\\slash\033")), "back\\slash\\x1b") << "shown twice, shown the same";
    // The bytes of a UTF-8 letter lie above 0x7f and are not control bytes here, so accented names
    // stay readable.
    EXPECT_EQ(shownText("caf\xc3\xa9"), "caf\xc3\xa9");
}

}  // namespace
}  // namespace quendar
