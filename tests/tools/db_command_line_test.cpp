// quendar-db's command line: every form it accepts, and each kind of wrong
// one as a usage error (status 2) that names the problem.
#include <gtest/gtest.h>

#include "db_fixture.h"
#include "quendar_version.h"

namespace quendar::db::testing {
namespace {

// A database built once for the whole table; "DB" in a case stands for it.
struct CommandLineTest : ::testing::Test {
    // A pointer, so that the folder is made in SetUpTestSuite and removed in TearDownTestSuite
    // instead of living as long as the process. The tests share the one database, so a case added
    // to the table must not change it.
    static inline TempFolder* tmp = nullptr;
    static void SetUpTestSuite() {
        tmp = new TempFolder;
        writeSmallSource(tmp->path / "src");
        // The fatal assertion needs a function returning void. It stops the set-up here if the
        // build fails.
        ASSERT_EQ(runDb({"build", (tmp->path / "src").string(), (tmp->path / "db").string()}).status, 0);
    }
    static void TearDownTestSuite() {
        delete tmp;
        tmp = nullptr;
    }
    // Replaces an argument only when the whole of it is "DB" or "SRC"; everything else, such as
    // "-math" or "/nonexistent-folder", passes through unchanged. It reads tmp, so it can be
    // called only between suite set-up and tear-down.
    static std::vector<std::string> expand(const std::vector<std::string>& args) {
        std::vector<std::string> out;
        for (const std::string& a : args) out.push_back(a == "DB" ? (tmp->path / "db").string() : a == "SRC" ? (tmp->path / "src").string() : a);
        return out;
    }
};

struct LineCase {
    std::vector<std::string> args;
    int status;
    // An empty string is found in any output, so "" here checks nothing by itself; for status 2
    // the test separately demands an empty stdout.
    std::string out;  // stdout holds this
    std::string err;  // stderr holds this ("" : stderr is empty)
};

// The table is built before the suite's temporary folder exists, which is why its rows hold the
// placeholders and expand() fills them in at run time. Several rows turn on "--": after it "-math"
// is a search term, while "-male" without it is a usage error.
const std::vector<LineCase> lineCases = {
    // What the tool accepts.
    {{"--help"}, 0, "Commands:", ""},
    {{"-h"}, 0, "search DIR [TERMS...]", ""},
    {{"--version"}, 0, std::string("quendar-db ") + QUENDAR_RELEASE_VERSION + "\n", ""},
    {{"search", "--help"}, 0, "--exit-status", ""},
    {{"show", "-h"}, 0, "ID", ""},
    {{"check", "DB", "--help"}, 0, "check a source folder", ""},
    {{"search", "DB", "math"}, 0, "1 finding for: MATH", ""},
    {{"search", "--csv", "DB", "math"}, 0, "listed,record,finding_id", ""},
    {{"search", "DB", "math", "--csv"}, 0, "listed,record,finding_id", ""},
    {{"search", "DB", "--", "-math"}, 0, "1 finding for: -MATH", ""},
    {{"search", "DB", "reading,", "--", "-age", "13"}, 0, "0 findings for: READING, -AGE 13", ""},
    {{"search", "--", "DB", "math"}, 0, "1 finding for: MATH", ""},
    {{"search", "DB", "algebra"}, 0, "0 findings", "\"algebra\" names no descriptor"},
    {{"search", "--exit-status", "DB", "math"}, 0, "1 finding", ""},
    {{"check", "--", "DB"}, 0, "the database is sound", ""},
    {{"check", "SRC"}, 0, "source folder, 2 findings, 0 errors", ""},
    // Wrong command lines.
    {{}, 2, "", "A subcommand is required"},
    {{"frobnicate"}, 2, "", "frobnicate"},
    {{"search", "--xml", "DB", "math"}, 2, "", "--xml"},
    {{"search", "DB", "--jsn", "math"}, 2, "", "--jsn"},
    {{"search", "DB", "math", "-male"}, 2, "", "put -- before a term"},
    {{"search", "DB"}, 2, "", "search needs TERMS, --text WORDS, or both"},
    {{"search", "--csv", "--json", "DB", "math"}, 2, "", "--csv"},
    {{"search", "DB", "math", "--text"}, 2, "", "--text"},
    {{"check", "DB", "extra"}, 2, "", "extra"},
    {{"check"}, 2, "", "DIR is required"},
    {{"build", "only-one"}, 2, "", "DEST is required"},
    {{"dump", "DB", "-"}, 2, "", "OUT \"-\""},
    {{"generate", "x", "--seed", "abc"}, 2, "", "--seed"},
    {{"generate", "x", "--findings", "821"}, 2, "", "--findings"},
    {{"count", "DB", "a", "b"}, 2, "", "b"},
    {{"show", "DB"}, 2, "", "ID is required"},
    {{"-x"}, 2, "", "-x"},
    // Right command lines that fail.
    {{"search", "--exit-status", "DB", "science"}, 1, "0 findings for: SCIENCE", ""},
    {{"search", "/nonexistent-folder", "math"}, 1, "", "/nonexistent-folder: no such folder"},
    {{"show", "DB", "0001", "NONE"}, 1, "0001 (finding 1)", "no finding has the id \"NONE\""},
};

TEST_F(CommandLineTest, EachFormGivesItsStatusAndMessage) {
    for (const LineCase& c : lineCases) {
        // Built from the unexpanded arguments, so a failure shows the row as it is written in the
        // table, with "DB" instead of a temporary path.
        std::string line;
        for (const std::string& a : c.args) line += " " + a;
        SCOPED_TRACE("quendar-db" + line);
        const ToolRun run = runDb(expand(c.args));
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
        // The two sides differ in strictness: an empty expectation demands a silent stderr,
        // whereas a non-empty one need only occur somewhere in it.
        if (c.err.empty()) {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        }
        // These checks hold for every usage error, so the rows with status 2 need to name only
        // their own message.
        if (c.status == 2) {
            EXPECT_EQ(run.out, "") << "a usage error writes nothing to standard output";
            EXPECT_NE(run.err.find("--help'"), std::string::npos) << "a usage error points to --help";
        }
    }
}

// Every command is described in the tool's help, with each of its options
// in the command's own.
TEST_F(CommandLineTest, HelpNamesEveryCommandAndOption) {
    const std::string help = runDb({"--help"}).out;
    const std::vector<std::pair<std::string, std::vector<std::string>>> commands = {
        {"build", {"SRC", "DEST"}},
        {"check", {"DIR"}},
        {"dump", {"DIR", "OUT"}},
        {"search", {"DIR", "TERMS", "--text", "--facets", "--csv", "--json", "--exit-status"}},
        {"show", {"DIR", "ID", "--csv", "--json"}},
        {"count", {"DIR", "FILE"}},
        {"generate", {"OUT", "--seed", "--findings"}},
    };
    for (const auto& [command, options] : commands) {
        // The two blanks before the name and the one after it match an entry in the command list,
        // so the word inside a sentence of the help does not count.
        EXPECT_NE(help.find("  " + command + " "), std::string::npos) << command;
        const std::string own = runDb({command, "--help"}).out;
        for (const std::string& option : options) {
            EXPECT_NE(own.find(option), std::string::npos) << command << " " << option;
            // Operand names such as DIR are looked for only in the command's own help; options
            // that begin with "--" must appear in the general help as well.
            if (option.starts_with("--")) {
                EXPECT_NE(help.find(option), std::string::npos) << option;
            }
        }
    }
}

}  // namespace
}  // namespace quendar::db::testing
