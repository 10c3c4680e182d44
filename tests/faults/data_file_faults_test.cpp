// Broken data files met while the program runs: text page files that are
// missing, empty or odd in their bytes and line ends, and a DBFIND.DAT that
// is missing from a folder the program cannot write. Each case shows what the
// program answers and that it loses nothing: what was printed stays, no file
// is left open and the folder is unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "fault_helpers.h"
#include "start/exit_message.h"

namespace quendar::testing {
namespace {

const std::string title = "TOLV Information Retrieval System";
const std::string closingPrompt = "End of information. Type any key to return.";

// Shows page A of the Information Menu with the given bytes (nothing: the
// file is missing), with or without a printed copy, up to the key wait at
// its end (or the program's end). The run must leave the folder as it was.
SessionEnd showPageA(ProgramHarness& h, const std::optional<std::string>& bytes, bool copy) {
    std::filesystem::remove(h.dir.path / "@HA.OVL");
    if (bytes) writeFile(h.dir.path / "@HA.OVL", *bytes);
    const auto before = folderSnapshot(h.dir.path);
    h.terminal.type("x");  // ends the welcome wait
    h.terminal.typeLine("I");
    h.terminal.typeLine("A");
    h.terminal.typeLine(copy ? "Y" : "");
    const SessionEnd end = runWholeSession(h);
    EXPECT_EQ(folderSnapshot(h.dir.path), before);
    return end;
}

TEST(PageFileFaults, MissingOrLinelessPagesEndWithTheReportWhereThePageWouldBegin) {
    const struct {
        const char* name;
        std::optional<std::string> bytes;
        int code;
    } cases[] = {
        {"missing", std::nullopt, errc::fileNotFound},
        {"empty", std::string(), errc::inputPastEnd},
        {"beginning with Ctrl-Z", std::string("\x1atitle\r\nline\r\n"), errc::inputPastEnd},
    };
    for (const auto& c : cases) {
        for (bool copy : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (copy ? ", with a copy" : ""));
            ProgramHarness h;
            const SessionEnd end = showPageA(h, c.bytes, copy);
            ASSERT_FALSE(end.scriptExhausted) << h.screenText();
            EXPECT_EQ(end.status, 1);
            // The page's header, then the report where its first line would stand.
            EXPECT_EQ(h.row(1), title);
            EXPECT_EQ(reportRow(h, std::string(errorMessage(c.code))), 5) << h.screenText();
            // Nothing of the page was printed: only the empty line before it.
            EXPECT_EQ(h.printerSink.bytes, copy ? "\r\n" : "");
            EXPECT_EQ(openFileCount(h.p().files), 0);
        }
    }
}

// Every page fault's report is followed by the line on standard error that
// names the file and says what was wrong with it.
TEST(PageFileFaults, EachReportIsFollowedByALineNamingTheFile) {
    namespace fs = std::filesystem;
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;  // puts the page in place
        bool asNobody;                              // runs as a user who may not read it
        int code;
        std::string line;
    } cases[] = {
        {"missing", [](const fs::path&) {}, false, errc::fileNotFound, "@HA.OVL: not found in "},
        {"empty", [](const fs::path& page) { writeFile(page, ""); }, false, errc::inputPastEnd,
         "@HA.OVL in DIR: empty, no line to read"},
        {"a folder", [](const fs::path& page) { fs::create_directory(page); }, false, errc::fileNotFound,
         "@HA.OVL in DIR: a folder, not a file"},
        {"not to be read",
         [](const fs::path& page) {
             writeFile(page, "title\r\nline\r\n");
             fs::permissions(page, fs::perms::none);
         },
         true, errc::diskMediaError, "@HA.OVL in DIR: may not be read (permission denied)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramHarness h;
        const fs::path page = h.dir.path / "@HA.OVL";
        fs::remove(page);
        // Everyone may read the rest of the database.
        fs::permissions(h.dir.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
        for (const auto& entry : fs::directory_iterator(h.dir.path))
            fs::permissions(entry.path(), fs::perms::others_read, fs::perm_options::add);
        c.make(page);
        h.terminal.type("x");
        h.terminal.typeLine("I");
        h.terminal.typeLine("A");
        h.terminal.typeLine("");
        const bool nobody = c.asNobody && ::geteuid() == 0;
        if (nobody) {
            ASSERT_EQ(::seteuid(UnwritableFolder::nobody), 0);
        }
        std::optional<FatalError> reported;
        int status = 0;
        try {
            status = runSession(h.p(), &reported);
        } catch (const ScriptExhausted&) {
        }
        if (nobody) {
            ASSERT_EQ(::seteuid(0), 0);
        }
        EXPECT_EQ(status, 1);
        ASSERT_TRUE(reported.has_value()) << h.screenText();
        EXPECT_EQ(reported->code, c.code);
        EXPECT_TRUE(reportRow(h, std::string(errorMessage(c.code))).has_value()) << h.screenText();
        std::string expected = "quendar: " + c.line;
        if (const auto at = expected.find("DIR"); at != std::string::npos)
            expected.replace(at, 3, fs::canonical(h.dir.path).string());
        const std::string line = exitMessage(reported, h.dir.path.string(), {}, "");
        EXPECT_TRUE(line.starts_with(expected)) << line;
        fs::permissions(h.dir.path, fs::perms::owner_all, fs::perm_options::add);
    }
}

// The rows between the page header and the closing prompt, for pages that
// are read without an error.
std::vector<std::string> pageRows(const ProgramHarness& h) {
    std::vector<std::string> rows = h.rows();
    auto closing = std::find(rows.begin(), rows.end(), closingPrompt);
    EXPECT_NE(closing, rows.end()) << h.screenText();
    return std::vector<std::string>(rows.begin() + 3, closing == rows.end() ? rows.end() : closing);
}

TEST(PageFileFaults, OddBytesAndLineEndsAreReadByTheTextFileRules) {
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::string> shown;  // rows 4 on, up to the closing prompt
    } cases[] = {
        // Zero bytes are skipped inside a line: all of them make one empty
        // first line, which is never shown.
        {"only zero bytes", std::string(300, '\0'), {""}},
        {"carriage returns only", "title\rFirst line\rSecond line\r\x1a", {"    First line", "    Second line", ""}},
        // A line feed before a carriage return makes both ordinary characters:
        // the whole file is one line, the first, which is not shown.
        {"line feed, carriage return", "title\n\rFirst line\n\rSecond line\n\r\x1a", {""}},
        {"no line end at the end", "title\r\nLast line", {"    Last line", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramHarness h;
        const SessionEnd end = showPageA(h, c.bytes, false);
        EXPECT_TRUE(end.scriptExhausted);
        EXPECT_EQ(h.row(1), title);
        EXPECT_EQ(pageRows(h), c.shown);
        EXPECT_EQ(openFileCount(h.p().files), 0);
    }
}

// A line of 1000 characters is read as lines of 255, 255, 255 and 235; every
// character reaches the screen and the printed copy, in order.
TEST(PageFileFaults, LongLinesAreCutAndNothingOfThemIsLost) {
    std::string lines[2];
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 1000; ++i) lines[k].push_back(static_cast<char>('a' + (i * 7 + k) % 26));
    ProgramHarness h;
    const SessionEnd end = showPageA(h, "title\r\n" + lines[0] + "\r\n" + lines[1] + "\r\n\x1a", true);
    EXPECT_TRUE(end.scriptExhausted);
    const std::vector<std::string> rows = h.rows();
    EXPECT_NE(std::find(rows.begin(), rows.end(), closingPrompt), rows.end()) << h.screenText();

    // The printed copy without its line ends and blanks: the two lines follow
    // each other whole.
    std::string printed;
    for (char ch : h.printerSink.bytes)
        if (ch != '\r' && ch != '\n' && ch != ' ') printed.push_back(ch);
    EXPECT_NE(printed.find(lines[0] + lines[1]), std::string::npos);
    // Each piece is too long for the rest of the line after the tab to
    // column 5, so the fit rule starts it at column 1 of a printed line of its
    // own, after the line of the tab's four blanks.
    const std::vector<std::string> printedLines = h.printedLines();
    for (std::size_t piece = 0; piece < 8; ++piece) {
        const std::string start = lines[piece / 4].substr((piece % 4) * 255, 80);
        const auto at = std::find(printedLines.begin(), printedLines.end(), start);
        ASSERT_NE(at, printedLines.end()) << "piece " << piece;
        EXPECT_EQ(*(at - 1), "    ");
    }
    // The last screen rows hold the end of the second line (235 characters).
    std::string screen;
    for (const std::string& row : rows) screen += row;
    EXPECT_NE(screen.find(lines[1].substr(765)), std::string::npos) << h.screenText();
}

TEST(RecordFileFaults, MissingFindingsFileInAnUnwritableFolderIsDiskWriteProtect) {
    ProgramHarness h;
    std::filesystem::remove(h.dir.path / "DBFIND.DAT");
    h.terminal.type("x");
    h.terminal.typeLine("S");     // Search Menu
    h.terminal.typeLine("S");     // Search Mode
    h.terminal.typeLine("S");     // a new search
    h.terminal.typeLine("math");  // five findings
    h.terminal.typeLine("L");
    h.terminal.typeLine("Y");
    const auto before = folderSnapshot(h.dir.path);
    SessionEnd end;
    {
        UnwritableFolder readOnly(h.dir.path);
        end = runWholeSession(h);
    }
    ASSERT_FALSE(end.scriptExhausted) << h.screenText();
    EXPECT_EQ(end.status, 1);
    EXPECT_TRUE(reportRow(h, "Disk Write Protect").has_value()) << h.screenText();
    // The listing fails as it opens the file, before the print-copy question:
    // nothing was printed, and no DBFIND.DAT was made.
    EXPECT_EQ(h.screenText().find("print a copy"), std::string::npos);
    EXPECT_EQ(h.printerSink.bytes, "");
    EXPECT_EQ(openFileCount(h.p().files), 0);
    EXPECT_EQ(folderSnapshot(h.dir.path), before);
}

}  // namespace
}  // namespace quendar::testing
