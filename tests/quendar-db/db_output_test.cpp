// What quendar-db writes: never a raw control character from a database,
// in any output form or message; an error when the output cannot be written;
// nothing said when the reader of a pipe goes away.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "db_fixture.h"
#include "support/fixture_db.h"

namespace quendar::db::testing {
namespace {

using quendar::testing::FixtureDatabase;

// A database whose id, page and text hold terminal control sequences.
FixtureDatabase hostileFixture() {
    FixtureDatabase db = quendar::testing::sampleFixture();
    db.findings[0].id = "\x1b[2J";
    db.findings[0].page = "\x07\x07";
    db.findings[0].text =
        "Clear \x1b]0;TITLE\a\x1b[31m red \x9b"
        "1m then \x7f end.";
    return db;
}

bool holdsRawControl(const std::string& text) {
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\n' && c != '\r') || u == 0x7F) return true;
    }
    return false;
}

TEST(SafeOutput, NoFormOrMessageWritesAControlCharacterRaw) {
    TempFolder tmp;
    const fs::path db = tmp.path / "db";
    fs::create_directory(db);
    hostileFixture().writeTo(db);
    const std::vector<std::pair<std::vector<std::string>, std::string>> forms = {
        {{"search", db.string(), "math"}, "\\x1b[2J"},
        {{"search", "--csv", db.string(), "math"}, "\\x1b]0;TITLE\\x07\\x1b[31m"},
        {{"search", "--json", db.string(), "math"}, "\\u001b]0;TITLE\\u0007\\u001b[31m"},
        {{"show", db.string(), "\x1b[2J"}, "\\x1b[2J (finding 1)"},
        {{"show", "--json", db.string(), "\x1b[2J"}, "\"finding_id\": \"\\u001b[2J\""},
        {{"check", db.string()}, "\\x1b[2J"},
        {{"dump", db.string(), (tmp.path / "out").string()}, "\\x1b[2J"},
        {{"show", db.string(), "\x1b]0;ASKED\a"}, "\\x1b]0;ASKED\\x07"},
        {{"search", db.string(), "\x1b[5m"}, "\\x1b[5m"},
        // A path's backslash stays one backslash; escaped once, whatever
        // message the path is quoted in.
        {{"check", (tmp.path / "back\\slash\x1b[2J").string()}, "back\\slash\\x1b[2J: "},
        {{"build", (tmp.path / "back\\slash\x1b").string(), (tmp.path / "out2").string()},
         "back\\slash\\x1b: error: no such folder"},
    };
    for (const auto& [args, visible] : forms) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        const ToolRun run = runDb(args);
        EXPECT_FALSE(holdsRawControl(run.out)) << run.out;
        EXPECT_FALSE(holdsRawControl(run.err)) << run.err;
        EXPECT_NE((run.out + run.err).find(visible), std::string::npos) << run.out << run.err;
    }
    // Code 155 is a code page 437 letter, shown as such: ¢.
    EXPECT_NE(runDb({"search", db.string(), "math"})
                  .out.find("red \xC2\xA2"
                            "1m"),
              std::string::npos);
}

// The built tool run through the shell, as a script would run it.
int shellStatus(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SafeOutput, AFullDeviceIsAnErrorAClosedPipeIsNot) {
    TempFolder tmp;
    const std::string tool = std::string(QUENDAR_BINARY_DIR) + "/quendar-db";
    const std::string full = std::string(QUENDAR_BINARY_DIR) + "/full-db";
    const fs::path err = tmp.path / "err";
    for (const std::string& args : std::vector<std::string>{
             "search " + full + " 18", "search --json " + full + " 18", "show " + full + " 0001", "check " + full,
             std::string("--help"), std::string("search --help"), std::string("--version")}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(shellStatus("'" + tool + "' " + args + " > /dev/full 2> '" + err.string() + "'"), 1);
        EXPECT_NE(readFile(err).find("quendar-db: cannot write the output: No space left on device"), std::string::npos)
            << readFile(err);
    }
    // Far more than a pipe holds, so that the tool is still writing when head is gone.
    writeFile(tmp.path / "pipe.sh", "set -o pipefail\n'" + tool + "' search " + full + " --text the 2> '" +
                                        err.string() + "' | head -c 10 > /dev/null\n");
    EXPECT_EQ(shellStatus("bash '" + (tmp.path / "pipe.sh").string() + "'"), 0);
    EXPECT_EQ(readFile(err), "");
}

}  // namespace
}  // namespace quendar::db::testing
