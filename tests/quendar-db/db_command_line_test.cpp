// quendar-db's command line: every form it accepts, and each kind of wrong
// one as a usage error (status 2) that names the problem.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "db_fixture.h"
#include "io/file_descriptor.h"
#include "quendar_version.h"

namespace quendar::db::testing {
namespace {

// A database built once for the whole table; "DB" in a case stands for it.
struct CommandLineTest : ::testing::Test {
    // All the tests of the suite share this one folder, so whatever a test writes there is still
    // present for the next. Each test that adds files uses names of its own, such as bad, strays
    // or loop, and leaves src and db as they were built.
    static inline TempFolder* tmp = nullptr;
    static void SetUpTestSuite() {
        tmp = new TempFolder;
        writeSmallSource(tmp->path / "src");
        // The counts expected in the table come from this build of the small source: two findings,
        // of which one has MATH and the other READING.
        ASSERT_EQ(runDb({"build", (tmp->path / "src").string(), (tmp->path / "db").string()}).status, 0);
    }
    static void TearDownTestSuite() {
        // A static pointer does not destroy what it points to, so the folder goes away only
        // through this delete.
        delete tmp;
        tmp = nullptr;
    }
    // The case table is filled before main runs, when no folder exists yet, so it holds
    // placeholders that are turned into paths at run time. Only a whole argument equal to DB or
    // SRC is replaced; the same letters inside a longer argument stay.
    static std::vector<std::string> expand(const std::vector<std::string>& args) {
        std::vector<std::string> out;
        for (const std::string& a : args)
            out.push_back(a == "DB" ? (tmp->path / "db").string() : a == "SRC" ? (tmp->path / "src").string() : a);
        return out;
    }
};

// Both texts are looked for as substrings, but their empty values differ: an empty out accepts
// whatever stdout holds, while an empty err demands that stderr is empty.
struct LineCase {
    std::vector<std::string> args;
    int status;
    std::string out;  // stdout holds this
    std::string err;  // stderr holds this ("" : stderr is empty)
};

// Status 1 covers two situations here. A term that names no descriptor gives it even without
// --exit-status, as "algebra" does, with a message. A known descriptor that matches nothing gives
// it only with --exit-status and stays silent, as "science" does.
const std::vector<LineCase> lineCases = {
    // What the tool accepts.
    {{"--help"}, 0, "Commands:", ""},
    {{"-h"}, 0, "search DIR [TERMS...]", ""},
    {{"--version"}, 0, std::string("quendar-db ") + QUENDAR_RELEASE_VERSION + "\n", ""},
    {{"search", "--help"}, 0, "--exit-status", ""},
    {{"show", "-h"}, 0, "ID", ""},
    {{"check", "DB", "--help"}, 0, "Usage: quendar-db check DIR\n", ""},
    {{"search", "DB", "math"}, 0, "1 finding for: MATH", ""},
    {{"search", "--csv", "DB", "math"}, 0, "listed,record,finding_id", ""},
    {{"search", "DB", "math", "--csv"}, 0, "listed,record,finding_id", ""},
    {{"search", "DB", "--", "-math"}, 0, "1 finding for: -MATH", ""},
    {{"search", "DB", "reading,", "--", "-age 13"}, 0, "0 findings for: READING, -AGE 13", ""},
    {{"search", "DB", "reading", "females"}, 0, "1 finding for: READING, FEMALE", ""},  // each argument a term
    {{"search", "DB", "math, perform", "age 9"}, 0, "1 finding for: MATH, PERFORM, AGE 9", ""},
    {{"search", "DB", "math", "--", "--text", "x"}, 1, "1 finding for: MATH", "\"--text\" names no descriptor"},
    {{"search", "--", "DB", "math"}, 0, "1 finding for: MATH", ""},
    {{"search", "DB", "algebra"}, 1, "0 findings", "\"algebra\" names no descriptor"},
    {{"search", "DB", "math", "algebra"},
     1,
     "1 finding for: MATH",
     "\"algebra\" names no descriptor; the search leaves it out"},
    {{"search", "--exit-status", "DB", "math", "algebra"}, 1, "1 finding for: MATH", "\"algebra\""},
    {{"search", "--exit-status", "DB", "math"}, 0, "1 finding", ""},
    {{"check", "--", "DB"}, 0, "the database is sound", ""},
    {{"check", "SRC"}, 0, "source folder, 2 findings, 0 errors", ""},
    {{"search", "DB"}, 0, "2 findings (no terms: every finding of the database)\n\n1. 0001  ", ""},
    {{"search", "DB", "--facets"}, 0, "2 findings (no terms: every finding of the database)\n\n id  abbr 1", ""},
    {{"search", "DB", "--text", "scores"}, 0, "1 finding for: text holding SCORES", ""},
    {{"count", "--json", "DB"}, 0, "{\n  \"searches\": []\n}\n", ""},
    {{"count", "DB", "-", "--json"}, 0, "\"searches\"", ""},
    // Wrong command lines.
    {{}, 2, "", "A subcommand is required"},
    {{"frobnicate"}, 2, "", "frobnicate"},
    {{"search", "--xml", "DB", "math"}, 2, "", "--xml"},
    {{"search", "DB", "--jsn", "math"}, 2, "", "--jsn"},
    {{"search", "DB", "math", "-male"}, 2, "", "put -- before a term"},
    {{"search", "--csv", "--json", "DB", "math"}, 2, "", "--csv"},
    {{"search", "DB", "math", "--text"}, 2, "", "--text"},
    {{"check", "DB", "extra"}, 2, "", "extra"},
    {{"check"}, 2, "", "DIR is required"},
    {{"build", "only-one"}, 2, "", "DEST is required"},
    {{"dump", "DB", "-"}, 2, "", "OUT \"-\""},
    {{"generate", "x", "--seed", "abc"}, 2, "", "--seed"},
    {{"generate", "x", "--findings", "821"}, 2, "", "--findings"},
    {{"count", "DB", "a", "b"}, 2, "", "b"},
    {{"count", "DB", "--csv"}, 2, "", "--csv"},
    {{"show", "DB"}, 2, "", "ID is required"},
    {{"-x"}, 2, "", "-x"},
    {{"build", "SRC", ""}, 2, "", "DEST is empty; it names no folder"},
    {{"build", "", "x"}, 2, "", "SRC is empty"},
    {{"check", "--", ""}, 2, "", "DIR is empty"},
    {{"count", "DB", ""}, 2, "", "FILE is empty; it names no file"},
    {{"dump", "DB", ""}, 2, "", "OUT is empty"},
    // Right command lines that fail.
    {{"search", "--exit-status", "DB", "science"}, 1, "0 findings for: SCIENCE", ""},
    {{"search", "/nonexistent-folder", "math"}, 1, "", "/nonexistent-folder: no such folder"},
    {{"show", "DB", "0001", "NONE"}, 1, "0001 (finding 1)", "no finding has the id \"NONE\""},
    // A source folder where a database is read: one message, with what to do.
    {{"search", "SRC", "math"},
     1,
     "",
     ": is a source folder (findings.txt), not an installed database; build it first: quendar-db build SRC DEST\n"},
    {{"search", "SRC"}, 1, "", "SRC DEST\n"},
    {{"show", "SRC", "0001"}, 1, "", ": is a source folder (findings.txt), not an installed database"},
    {{"count", "--json", "SRC"}, 1, "", ": is a source folder (findings.txt), not an installed database"},
};

// The checks are EXPECTs, so a failing case does not keep the cases after it from running.
TEST_F(CommandLineTest, EachFormGivesItsStatusAndMessage) {
    for (const LineCase& c : lineCases) {
        std::string line;
        // The trace shows the arguments as the table spells them, with DB and SRC unexpanded, so a
        // failure can be matched to its row.
        for (const std::string& a : c.args) line += " " + a;
        SCOPED_TRACE("quendar-db" + line);
        const ToolRun run = runDb(expand(c.args));
        EXPECT_EQ(run.status, c.status) << run.err;
        // Searching for an empty string succeeds at position 0, so rows without an expected output
        // pass here. For status 2 the stricter check below applies as well.
        EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
        // The empty case needs its own branch: find would accept any stderr for it, and a stray
        // warning on a successful run would go unnoticed.
        if (c.err.empty()) {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        }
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
    // Entries that start with "--" must appear in the general help and in the command's own; the
    // upper-case argument names are required only in the command's own.
    const std::vector<std::pair<std::string, std::vector<std::string>>> commands = {
        {"build", {"SRC", "DEST"}},
        {"check", {"DIR"}},
        {"dump", {"DIR", "OUT"}},
        {"search", {"DIR", "TERMS", "--text", "--facets", "--csv", "--json", "--exit-status"}},
        {"show", {"DIR", "ID", "--csv", "--json"}},
        {"count", {"DIR", "FILE", "--json"}},
        {"generate", {"OUT", "--seed", "--findings"}},
    };
    for (const auto& [command, options] : commands) {
        // The two spaces before the name and the one after tie the match to an entry of the
        // command list, so the bare word in a sentence is not enough.
        EXPECT_NE(help.find("  " + command + " "), std::string::npos) << command;
        const std::string own = runDb({command, "--help"}).out;
        for (const std::string& option : options) {
            EXPECT_NE(own.find(option), std::string::npos) << command << " " << option;
            if (option.starts_with("--")) {
                EXPECT_NE(help.find(option), std::string::npos) << option;
            }
        }
    }
}

// The search resumes one byte after each match, so overlapping matches count: "aa" occurs twice in
// "aaa". An empty part is found at each position and at the end, which gives the text's size plus
// one.
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The help is written for people: each command once, usage lines with the
// tool's name, none of the option library's type notes.
TEST_F(CommandLineTest, HelpNamesEachCommandOnceInPlainWords) {
    const std::string help = runDb({"--help"}).out;
    // Equal positions mean that the first "Usage:" of the text is the one followed by the tool's
    // name.
    EXPECT_EQ(help.find("Usage: quendar-db COMMAND"), help.find("Usage:")) << help;
    // The match is case-sensitive, and the space before INT keeps a longer upper-case word such as
    // PRINT from counting as a type note.
    const std::vector<std::string> notes = {
        " TEXT", "REQUIRED", "Excludes", "Positionals", "Subcommands", " INT", "Print this help message"};
    for (const std::string& note : notes) EXPECT_EQ(help.find(note), std::string::npos) << note;
    // The list holds plain C strings; copying each into a std::string is what lets the +
    // expressions below join them.
    for (const std::string command : {"build", "check", "dump", "search", "show", "count", "generate"}) {
        // The leading newline counts only names that begin a line of the list, so an example in
        // the middle of a line does not raise the count.
        EXPECT_EQ(occurrences(help, "\n  " + command + " "), 1u) << command;
        const std::string own = runDb({command, "--help"}).out;
        // With a start position of 0, rfind can match only at the very beginning, which makes this
        // a test that the help starts with the usage line.
        EXPECT_EQ(own.rfind("Usage: quendar-db " + command + " ", 0), 0u) << own;
        for (const std::string& note : notes) EXPECT_EQ(own.find(note), std::string::npos) << command << ": " << note;
    }
}

// No message quotes more than 80 bytes of what it was given.
TEST_F(CommandLineTest, MessagesQuoteAtMostEightyBytesOfAnInput) {
    // 1 << 20 is 1048576, the byte count that the clipped form below must report.
    const std::string huge(1 << 20, 'x');
    const std::string clipped = "\"" + std::string(80, 'x') + "...\" (1048576 bytes)";
    // The long text stands before the colon, so it reaches the tool as a key in a source file and
    // not as an argument.
    writeFile(tmp->path / "bad" / "findings.txt", "id: 1\n" + huge + ": value\n");
    // The second line is one byte longer than the others and ends in a byte that is not UTF-8, so
    // clipping is also tried on malformed text.
    const std::vector<std::vector<std::string>> lines = {
        {"search", "DB", huge},
        {"search", "DB", huge + "\xFF"},
        {"show", "DB", huge},
        {"check", "DB", huge},
        {huge},
        {"check", (tmp->path / "bad").string()},
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The trace gives only a number, since the arguments themselves would put a megabyte into
        // the log.
        SCOPED_TRACE("command line " + std::to_string(i + 1));
        const ToolRun run = runDb(expand(lines[i]));
        EXPECT_NE(run.status, 0);
        std::istringstream messages(run.err);
        // The limit holds for each line of stderr, leaving room for a path and wording around the
        // 80 quoted bytes. On failure only the start of the line is printed.
        for (std::string line; std::getline(messages, line);) EXPECT_LT(line.size(), 300u) << line.substr(0, 300);
        // The count is matched by its first digits because it is 1048576 for most of the lines and
        // 1048577 for the one with the extra byte.
        EXPECT_NE(run.err.find(std::string(80, 'x') + "...\" (10485"), std::string::npos) << run.err.substr(0, 1000);
    }
    EXPECT_NE(runDb(expand({"search", "DB", huge})).err.find(clipped + " names no descriptor"), std::string::npos);
    // A UTF-8 character across the cut is left out whole.
    const ToolRun accented = runDb(expand({"check", "DB", std::string(79, 'x') + "\xC3\xA9" + std::string(100, 'x')}));
    // The input has 79 + 2 + 100 = 181 bytes. A cut at byte 80 would fall between the two bytes of
    // the accented letter, so 79 are quoted, while the count still covers the whole input.
    EXPECT_NE(accented.err.find("\"" + std::string(79, 'x') + "...\" (181 bytes)"), std::string::npos) << accented.err;
}

// count reads a pipe as it reads standard input, a line at a time, and
// stops at a line longer than any search.
TEST_F(CommandLineTest, CountReadsAPipeAndBoundsItsLines) {
    const fs::path fifo = tmp->path / "searches.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a pipe for writing blocks until a reader opens it, and the tool reads in this
    // thread, so the writer needs a thread of its own.
    std::thread writer([&] { std::ofstream(fifo) << "math\nreading, females\nscience\n"; });
    const ToolRun piped = runDb(expand({"count", "DB", fifo.string()}));
    // The thread must be joined before its object goes out of scope, and it must be done with the
    // pipe before the next part opens it again.
    writer.join();
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, "1\n1\n0\n");

    // A writer that wrote its searches and left before the tool came (its
    // lines kept in the pipe by another reader meanwhile): they are read.
    {
        // O_NONBLOCK lets this open succeed with no writer present. While the descriptor stays
        // open, the writer below can open without waiting, and the bytes it leaves are kept after
        // it closes.
        const FileDescriptor keeper(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        ASSERT_TRUE(keeper);
        {
            const FileDescriptor gone(::open(fifo.c_str(), O_WRONLY | O_CLOEXEC));
            ASSERT_TRUE(gone);
            const std::string lines = "math\nscience\n";
            // The 13 bytes fit in an empty pipe, so one write takes them all. The end of this
            // block closes the only writer; an ordinary blocking open for reading would then wait
            // for a new one, so the run below ends only if the tool does not wait.
            ASSERT_EQ(::write(gone.get(), lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
        }
        const ToolRun left = runDb(expand({"count", "DB", fifo.string()}));
        EXPECT_EQ(left.status, 0) << left.err;
        EXPECT_EQ(left.out, "1\n0\n");
    }

    // The second line has 5000 bytes, above the limit of 4096. The "math" after it would add
    // another 1 to the output if reading went on.
    const std::string searches = "math\n" + std::string(5000, 'a') + "\nmath\n";
    writeFile(tmp->path / "long.txt", searches);
    for (const ToolRun& run : {runDb(expand({"count", "DB", (tmp->path / "long.txt").string()})),
                               runDb(expand({"count", "DB"}), searches)}) {
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "1\n");
        EXPECT_NE(run.err.find(":2: the line is longer than 4096 bytes"), std::string::npos) << run.err;
    }
    // As JSON, the document of the lines before it is left unclosed: no
    // script takes it for the whole result.
    const ToolRun cut = runDb(expand({"count", "--json", "DB"}), searches);
    EXPECT_EQ(cut.status, 1);
    // The entry for the first search is already written when the long line is met, so the output
    // holds that count and then breaks off.
    EXPECT_NE(cut.out.find("\"count\": 1\n    }"), std::string::npos) << cut.out;
    // accept reports whether the text parses as a whole, without throwing, so the unclosed
    // document gives false.
    EXPECT_FALSE(nlohmann::json::accept(cut.out)) << cut.out;
    // A socket or a device is still refused, never waited on.
    EXPECT_NE(runDb(expand({"count", "DB", "/dev/null"})).err.find("is neither a file nor a pipe"), std::string::npos);
}

// Of the messages of one kind at most 100 are shown, then how many more; a
// loop of symbolic links is named with its folder.
TEST_F(CommandLineTest, AtMostAHundredMessagesOfAKind) {
    const fs::path src = tmp->path / "strays";
    writeSmallSource(src);
    // The names X0 to X249 match none of the pages the small source writes, which gives 250 errors
    // of one kind.
    for (int i = 0; i < 250; ++i) writeFile(src / "pages" / ("X" + std::to_string(i) + ".txt"), "stray");
    std::string findings = smallFindings;
    for (int i = 0; i < 130; ++i) findings += "\nno colon on this line " + std::to_string(i) + "\n";
    writeFile(src / "findings.txt", findings);
    const ToolRun run = runDb({"check", src.string()});
    EXPECT_EQ(run.status, 1);
    // The limit applies to each kind separately: 100 of the 250 stray pages and 100 of the 130 bad
    // lines are shown, which leaves 150 and 30 for the closing notes.
    EXPECT_EQ(occurrences(run.err, "is no page of the database"), 100u);
    EXPECT_EQ(occurrences(run.err, "expected \"key: value\""), 100u);
    EXPECT_NE(run.err.find("quendar-db: 150 more errors of the kind above, not shown\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("quendar-db: 30 more errors of the kind above, not shown\n"), std::string::npos) << run.err;
    // The summary counts the messages that were held back too: 250 + 130 = 380.
    EXPECT_NE(run.out.find("380 errors"), std::string::npos) << run.out;

    // The same in an installed database: every record with a letter that has no year.
    const fs::path full = tmp->path / "full";
    // The database in the build folder has to exist before this test runs. It is copied first, so
    // the damage done below stays in the temporary folder.
    fs::copy(fs::path(QUENDAR_BINARY_DIR) / "full-db", full);
    std::string records = readFile(full / "DBFIND.DAT");
    // Records are 256 bytes long and hold their reference letter at byte 4, so the loop changes
    // bytes 4, 260, 516 and so on, one in each record.
    for (std::size_t at = 4; at < records.size(); at += 256) records[at] = '#';
    writeFile(full / "DBFIND.DAT", records);
    const ToolRun installed = runDb({"check", full.string()});
    EXPECT_EQ(occurrences(installed.err, "is not a letter A-Z or a-d"), 100u);
    // One error for each of the 820 records, less the 100 shown, leaves 720.
    EXPECT_NE(installed.err.find("quendar-db: 720 more errors of the kind above, not shown\n"), std::string::npos)
        << installed.err.substr(installed.err.size() - 300);
    EXPECT_NE(installed.out.find("820 errors"), std::string::npos) << installed.out;

    const fs::path loop = tmp->path / "loop";
    writeSmallSource(loop);
    fs::remove_all(loop / "pages");
    // The relative target is resolved in the link's own folder, so the link points to itself. The
    // real pages folder has to be removed first, as the name must be free.
    fs::create_directory_symlink("pages", loop / "pages");
    EXPECT_NE(runDb({"check", loop.string()}).err.find((loop / "pages").string() + ": error: a loop of symbolic links"),
              std::string::npos);
    fs::create_directory_symlink("self", tmp->path / "self");
    // SELF is not a placeholder that expand knows; the loop puts the path in its place at index 1,
    // where both commands take their folder.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"check", "SELF"}, {"search", "SELF", "math"}}) {
        std::vector<std::string> line = args;
        line[1] = (tmp->path / "self").string();
        const ToolRun looped = runDb(line);
        EXPECT_NE(looped.err.find((tmp->path / "self").string() + ": a loop of symbolic links"), std::string::npos)
            << looped.err;
    }
}

}  // namespace
}  // namespace quendar::db::testing
