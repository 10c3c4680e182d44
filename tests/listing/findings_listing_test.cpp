// The findings listing: its screens and pauses, its printed pages, the stop,
// the empty result and findings that DBFIND.DAT does not hold.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "build_settings.h"
#include "listing/finding_layout.h"
#include "listing/listings.h"
#include "support/program_harness.h"

namespace quendar::testing {
namespace {

const std::string title = "TOLV Information Retrieval System";
// The blank at the front is part of the prompt. Rows are compared whole, so a change of wording or
// spacing here fails each test that looks for the pause.
const std::string pausePrompt = " Type 'S' to stop, or press 'Carriage Return' to continue.";
const std::string closing = "End of listing.  Push any key to return to search menu.";

std::string blanks(std::size_t n) { return std::string(n, ' '); }

// The sample database's finding n: its text and its citation line.
std::string sampleText(int n) {
    return "Finding number " + std::to_string(n) + " of the fixture database says something short.";
}
// The fields are derived from n in the same way as the fixture's records. For n = 12 this gives
// F012, REFERENCE L, 1981, Page 21. The cast to char matters, since 'A' + n - 1 is an int. The 27
// leading blanks belong to the citation itself, so callers add just the margin of screen or paper.
std::string sampleCitation(int n) {
    char id[16];
    std::snprintf(id, sizeof id, "F%03d", n);
    return blanks(27) + "(ID: " + id + ", REFERENCE " + static_cast<char>('A' + n - 1) + ", " +
           std::to_string(1970 + n - 1) + ", Page " + std::to_string(9 + n) + ")";
}

// A database of `count` findings, each with a text of its own.
FixtureDatabase manyFindings(int count) {
    FixtureDatabase db = sampleFixture();
    // Only the findings are replaced. The rest of the sample database stays, so the header helpers
    // can still expect MATH and -MALE.
    db.findings.clear();
    for (int n = 1; n <= count; ++n) {
        FixtureFinding f;
        char id[8];
        // Four digits with leading zeros, so finding 7 gets the identifier 0007 and finding 310
        // gets 0310.
        std::snprintf(id, sizeof id, "%04d", n);
        f.id = id;
        f.ref = 'A';
        f.page = "1";
        f.descriptors = {2};
        f.text = "Finding " + std::to_string(n) + ".";
        db.findings.push_back(f);
    }
    return db;
}

// Starts the program on a fixture database and plants a search result straight into its state, so
// no search has to be run. Type the whole script of answers and keys before run(): it gives
// Returned when listFindings comes back by itself and ScriptExhausted when the listing waits for
// input that the script does not hold. The screen and the printer's bytes stay in h for the checks
// afterwards.
struct Listing {
    explicit Listing(const FixtureDatabase& db = sampleFixture()) : h(db) { h.startUp(); }

    // The result of a search for MATHEMATICS without MALES, holding the given findings.
    void result(const std::vector<int>& findings, std::optional<int> count = std::nullopt) {
        ProgramState& s = h.p().state;
        s.selection[1] = 2;
        // A negative number excludes its descriptor: 2 and -35 appear in the heading as "MATH,
        // -MALE".
        s.selection[2] = -35;
        s.selectionCount = 2;
        // The count can differ from the number of findings given, which lets a test claim 301
        // results with 300 stored, or a count of -1 with none.
        s.resultCount = static_cast<std::int16_t>(count.value_or(static_cast<int>(findings.size())));
        // The result list is filled from element 1, so listing position f is read from
        // resultList[f]. The limit of 300 keeps a longer vector from being written past the
        // positions that a listing can use.
        for (std::size_t i = 0; i < findings.size() && i < 300; ++i)
            s.resultList[i + 1] = static_cast<std::int16_t>(findings[i]);
    }
    void firstN(int n, std::optional<int> count = std::nullopt) {
        std::vector<int> f;
        for (int k = 1; k <= std::min(n, 300); ++k) f.push_back(k);
        result(f, count);
    }
    RunEnd run() {
        return h.runOperation([](Program& p) { listFindings(p); });
    }
    ProgramHarness h;
};

void expectScreenHeader(const ProgramHarness& h, int listCount) {
    // The title is padded to 59 characters, so "List Findings" starts in column 60. The title has
    // 33 characters, which leaves 26 blanks; one longer than 59 would make the unsigned
    // subtraction wrap.
    EXPECT_EQ(h.row(1), title + blanks(59 - title.size()) + "List Findings");
    EXPECT_EQ(h.row(2), h.program->state.organisationName);
    EXPECT_EQ(h.row(3), "");
    EXPECT_EQ(h.row(4), "Listing " + std::to_string(listCount) + " Findings:   MATH,  -MALE");
    EXPECT_EQ(h.row(5), "");
}

// The six screen rows of listing position f showing sample finding n, from row `top`.
void expectScreenFinding(const ProgramHarness& h, int top, int f, int n) {
    // f is the position in the listing and n the number of the finding in the file; they differ
    // when the result is not 1, 2, 3 and so on. Position and text share the first row, the
    // citation has the second, and four empty rows fill the block of six.
    EXPECT_EQ(h.row(top), "    " + std::to_string(f) + ".  " + sampleText(n)) << "row " << top;
    EXPECT_EQ(h.row(top + 1), "    " + sampleCitation(n)) << "row " << top + 1;
    for (int r = top + 2; r < top + 6; ++r) EXPECT_EQ(h.row(r), "") << "row " << r;
}

// What the printer receives for one page header and one sample finding.
std::vector<std::string> printedHeader(const ProgramHarness& h, int page, int pages, int listCount) {
    // Six lines, the first and the last empty. With nine findings of six lines each that makes 60,
    // and six more empty lines complete a page of 66. "Page" starts in column 55, and the blank
    // after the number of pages is really printed, so it must stay in the expected line.
    return {"",
            "    " + title + blanks(54 - 4 - title.size()) + "Page  " + std::to_string(page) + "  of  " +
                std::to_string(pages) + " ",
            "    " + h.program->state.organisationName,
            "",
            "    Listing  " + std::to_string(listCount) + "  Findings:    MATH,  -MALE",
            ""};
}
std::vector<std::string> printedFinding(int f, int n) {
    std::string first = sampleText(n);
    // The sample texts are 62 or 63 characters long, so this adds one or two blanks and cuts
    // nothing. The screen helper needs no such padding because its rows are compared without
    // trailing blanks.
    first.resize(64, ' ');  // the first slot carries its blanks up to the window's end
    return {blanks(9) + std::to_string(f) + ".  " + first, blanks(9) + sampleCitation(n), "", "", "", ""};
}
void append(std::vector<std::string>& to, const std::vector<std::string>& lines) {
    to.insert(to.end(), lines.begin(), lines.end());
}
void appendEmpty(std::vector<std::string>& to, int n) { to.insert(to.end(), static_cast<std::size_t>(n), ""); }

TEST(ListFindings, ThreeFindingsAScreenThenThePause) {
    Listing l;
    // The fourth finding is there to force the pause: three blocks of six rows from row 6 end at
    // row 23 and leave row 24 for the prompt.
    l.firstN(4);
    l.h.terminal.typeLine("n");
    ASSERT_EQ(l.run(), RunEnd::ScriptExhausted);  // at the pause
    expectScreenHeader(l.h, 4);
    expectScreenFinding(l.h, 6, 1, 1);
    expectScreenFinding(l.h, 12, 2, 2);
    expectScreenFinding(l.h, 18, 3, 3);
    EXPECT_EQ(l.h.row(24), pausePrompt);
    EXPECT_TRUE(l.h.printerSink.bytes.empty());
}

TEST(ListFindings, ContinuingClearsTheScreenAndEndsWithTheClosingMessage) {
    Listing l;
    // The numbers are out of order on purpose, to show that the listing follows the result list
    // and not the order of the file.
    l.result({4, 2, 9, 12});
    l.h.terminal.typeLine("");
    // An answer that does not begin with S continues, whatever else it says. The empty line before
    // it answers the question about a copy, and the x after it is the key for the closing wait.
    l.h.terminal.typeLine("go on");
    l.h.terminal.type("x");
    ASSERT_EQ(l.run(), RunEnd::Returned);
    expectScreenHeader(l.h, 4);
    expectScreenFinding(l.h, 6, 4, 12);  // listing position 4 is finding 12
    EXPECT_EQ(l.h.row(12), "");
    EXPECT_EQ(l.h.row(13), "");
    EXPECT_EQ(l.h.row(14), closing);
    // An empty queue proves that each typed answer was asked for: one question, one pause and one
    // closing wait.
    EXPECT_TRUE(l.h.terminal.keys.empty());
    EXPECT_EQ(openFileCount(l.h.p().files), 0);
}

TEST(ListFindings, ThreeFindingsNeedNoPause) {
    Listing l;
    l.firstN(3);
    l.h.terminal.typeLine("");
    l.h.terminal.type("x");
    ASSERT_EQ(l.run(), RunEnd::Returned);
    // The two empty lines and the closing message scroll the screen by two rows.
    EXPECT_EQ(l.h.row(2), "Listing 3 Findings:   MATH,  -MALE");
    // The third finding was written at row 18 and the scroll moved it up by two, just as the
    // heading went from row 4 to row 2.
    EXPECT_EQ(l.h.row(16), "    3.  " + sampleText(3));
    EXPECT_EQ(l.h.row(24), closing);
    EXPECT_EQ(l.h.screenText().find("Type 'S'"), std::string::npos);
}

TEST(ListFindings, AnswerBeginningWithSStops) {
    for (const char* answer : {"s", "Stop"}) {
        SCOPED_TRACE(answer);
        Listing l;
        l.firstN(7);
        l.h.terminal.typeLine("");
        l.h.terminal.typeLine(answer);
        ASSERT_EQ(l.run(), RunEnd::Returned);  // no key wait after a stop
        // The prompt stood on row 24. Ending the typed line there scrolls the screen by one, so
        // prompt and answer are found on row 23.
        EXPECT_EQ(l.h.row(23), pausePrompt + " " + answer);
        EXPECT_EQ(l.h.screenText().find("End of listing"), std::string::npos);
        EXPECT_EQ(openFileCount(l.h.p().files), 0);
    }
}

TEST(ListFindings, NinePrintedFindingsFillOnePage) {
    Listing l;
    l.firstN(9);
    l.h.terminal.typeLine("y");
    // Two empty lines answer the pauses after findings 3 and 6. There is no pause after finding 9,
    // because nothing follows it.
    l.h.terminal.typeLine("");
    l.h.terminal.typeLine("");
    l.h.terminal.type("x");
    ASSERT_EQ(l.run(), RunEnd::Returned);
    std::vector<std::string> expected = printedHeader(l.h, 1, 1, 9);
    for (int f = 1; f <= 9; ++f) append(expected, printedFinding(f, f));
    appendEmpty(expected, 6);
    EXPECT_EQ(l.h.printedLines(), expected);
    // The page is filled up with empty lines; no form feed is sent.
    EXPECT_EQ(l.h.printerSink.bytes.find('\f'), std::string::npos);
}

TEST(ListFindings, ContinuousTenFindingsScrollWithoutPauseOnTwoPages) {
    Listing l;
    l.firstN(10);
    l.h.terminal.typeLine("c");
    l.h.terminal.type("x");
    ASSERT_EQ(l.run(), RunEnd::Returned);
    EXPECT_EQ(l.h.screenText().find("Type 'S'"), std::string::npos);
    EXPECT_EQ(l.h.row(24), closing);
    // Without a clear between screens the last finding is found from the bottom: its six rows are
    // 16 to 21, then come two empty rows and the closing message on row 24.
    EXPECT_EQ(l.h.row(16), "    10.  " + sampleText(10));

    std::vector<std::string> expected = printedHeader(l.h, 1, 2, 10);
    for (int f = 1; f <= 9; ++f) append(expected, printedFinding(f, f));
    appendEmpty(expected, 6);
    append(expected, printedHeader(l.h, 2, 2, 10));
    append(expected, printedFinding(10, 10));
    // The second page holds 6 header lines and 6 lines of finding 10, so 54 empty lines complete
    // its 66.
    appendEmpty(expected, 54);
    EXPECT_EQ(l.h.printedLines(), expected);
}

TEST(ListFindings, StopAtTheFirstPauseWhilePrintingFillsThePage) {
    Listing l;
    l.firstN(12);
    l.h.terminal.typeLine("y");
    l.h.terminal.typeLine("s");
    ASSERT_EQ(l.run(), RunEnd::Returned);
    // The header still says 2 pages, since it was printed for all 12 findings before the stop.
    std::vector<std::string> expected = printedHeader(l.h, 1, 2, 12);
    for (int f = 1; f <= 3; ++f) append(expected, printedFinding(f, f));
    // 6 header lines and 3 findings of 6 lines make 24; the stop adds the 42 that are left, so the
    // next copy starts at the top of a page.
    appendEmpty(expected, 42);
    EXPECT_EQ(l.h.printedLines(), expected);
}

TEST(ListFindings, AtMost300FindingsOn34Pages) {
    const FixtureDatabase db = manyFindings(310);
    {
        Listing l(db);
        // The state claims 301 results, but the heading, the page count and the last position all
        // have to say 300.
        l.firstN(300, 301);
        l.h.terminal.typeLine("n");
        ASSERT_EQ(l.run(), RunEnd::ScriptExhausted);
        EXPECT_EQ(l.h.row(4), "Listing 300 Findings:   MATH,  -MALE");
    }
    Listing l(db);
    l.firstN(300, 301);
    l.h.terminal.typeLine("c");
    l.h.terminal.type("x");
    ASSERT_EQ(l.run(), RunEnd::Returned);
    EXPECT_EQ(l.h.row(16), "    300.  Finding 300.");
    const std::vector<std::string> printed = l.h.printedLines();
    // This has to be an ASSERT, because the checks below index into the lines. 300 findings at
    // nine a page need 34 pages, the last with findings 298 to 300.
    ASSERT_EQ(printed.size(), 34u * 66u);
    for (int page = 1; page <= 34; ++page) {
        const std::vector<std::string> header = printedHeader(l.h, page, 34, 300);
        for (std::size_t i = 0; i < header.size(); ++i)
            ASSERT_EQ(printed[static_cast<std::size_t>((page - 1) * 66) + i], header[i]) << "page " << page;
    }
    // 33 full pages, the 6 header lines and two findings of 6 lines come before finding 300.
    EXPECT_EQ(printed[33 * 66 + 6 + 12], blanks(9) + "300.  Finding 300." + blanks(64 - 12));
    for (std::size_t i = 33 * 66 + 6 + 18; i < printed.size(); ++i) EXPECT_EQ(printed[i], "") << "line " << i + 1;
}

TEST(ListFindings, NothingToList) {
    for (int count : {0, -1}) {
        SCOPED_TRACE(count);
        Listing l;
        // Removing the file first is what gives the last check its meaning: had the listing opened
        // it, an empty one would have been created.
        std::filesystem::remove(l.h.dir.path / "DBFIND.DAT");
        l.result({}, count);
        clearScreen(l.h.p().console);
        writeText(l.h.p().console, "Answer: L");
        endLine(l.h.p().console);
        const auto before = l.h.clock.now();
        // Nothing is typed, so a question or a key wait would end the run with ScriptExhausted
        // instead. The pause after the message is a delay on the fake clock.
        ASSERT_EQ(l.run(), RunEnd::Returned);
        EXPECT_EQ(l.h.row(1), "Answer: L");
        EXPECT_EQ(l.h.row(2), "");  // the bell's line
        EXPECT_EQ(l.h.row(3), "Nothing to list.");
        EXPECT_EQ(l.h.terminal.bells, 1u);
        EXPECT_EQ(l.h.clock.now() - before, std::chrono::milliseconds(6 * QUENDAR_DELAY_UNIT_MS));
        // Neither the question nor the file.
        EXPECT_EQ(l.h.screenText().find("print a copy"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(l.h.dir.path / "DBFIND.DAT"));
    }
}

const std::string missingCitation = blanks(27) + "(ID:     , REFERENCE  ,    )";

TEST(ListFindings, FindingsThatTheFileDoesNotHoldAreShownAsMissing) {
    {
        // A missing DBFIND.DAT is created empty; every finding is missing.
        Listing l;
        std::filesystem::remove(l.h.dir.path / "DBFIND.DAT");
        l.result({1, 2});
        l.h.terminal.typeLine("");
        l.h.terminal.type("x");
        ASSERT_EQ(l.run(), RunEnd::Returned);
        EXPECT_EQ(l.h.row(6), "    1.  " + std::string(missingFindingText));
        EXPECT_EQ(l.h.row(7), "    " + missingCitation);
        EXPECT_EQ(l.h.row(12), "    2.  " + std::string(missingFindingText));
        EXPECT_TRUE(std::filesystem::exists(l.h.dir.path / "DBFIND.DAT"));
    }
    {
        // A finding past the end of the twelve records of the file.
        Listing l;
        // Finding 12 is the last record and must still be shown in full; 13 is the first one past
        // the end.
        l.result({12, 13});
        l.h.terminal.typeLine("");
        l.h.terminal.type("x");
        ASSERT_EQ(l.run(), RunEnd::Returned);
        expectScreenFinding(l.h, 6, 1, 12);
        EXPECT_EQ(l.h.row(12), "    2.  " + std::string(missingFindingText));
        EXPECT_EQ(l.h.row(13), "    " + missingCitation);
        for (char c : l.h.screenText()) EXPECT_NE(c, '\0');
    }
}

TEST(ListFindings, OpensTheFileBeforeTheQuestionAtTheCursor) {
    // A missing DBFIND.DAT is created by the opening: it is there while the
    // question waits for its answer.
    Listing l;
    std::filesystem::remove(l.h.dir.path / "DBFIND.DAT");
    l.result({1});
    clearScreen(l.h.p().console);
    writeText(l.h.p().console, "Answer: L");
    endLine(l.h.p().console);
    ASSERT_EQ(l.run(), RunEnd::ScriptExhausted);
    EXPECT_TRUE(std::filesystem::exists(l.h.dir.path / "DBFIND.DAT"));
    EXPECT_EQ(l.h.row(1), "Answer: L");  // not cleared before the answer
    EXPECT_EQ(l.h.row(2), "Do you want to print a copy? (YES or [NO])");
}

TEST(ListFindings, CitationOnLineOneStaysOnOnePrintedLine) {
    // A text that begins with two blanks puts its citation on line 1, after
    // the listing position. With a long page text it would reach the
    // printer's last column, whose automatic line end would give the finding
    // a seventh line; it gives up leading blanks instead.
    FixtureDatabase db = sampleFixture();
    db.findings[0].text = "  " + sampleText(1);
    db.findings[0].page = "123-5";
    const std::string cited = "(ID: F001, REFERENCE A, 1970, Page 123-5)";
    Listing l(db);
    // Finding 2 fills the other positions, which shows that a finding may be repeated in a result.
    // Positions 1, 10 and 100 have one, two and three digits, and each digit more takes a column
    // from the citation.
    std::vector<int> findings(100, 2);
    for (int f : {1, 10, 100}) findings[static_cast<std::size_t>(f - 1)] = 1;
    l.result(findings);
    l.h.terminal.typeLine("c");
    l.h.terminal.type("x");
    ASSERT_EQ(l.run(), RunEnd::Returned);
    EXPECT_EQ(l.h.row(16), "    100.  " + blanks(27) + cited);  // the screen has room for all of it

    const std::vector<std::string> printed = l.h.printedLines();
    ASSERT_EQ(printed.size(), 12u * 66u);
    for (std::size_t i = 0; i < printed.size(); ++i) EXPECT_LT(printed[i].size(), 80u) << "line " << i + 1;
    // Each line ends in column 79: 2, 3 and 4 blanks fewer for positions 1, 10 and 100.
    const std::vector<std::pair<int, std::size_t>> cases = {{1, 25}, {10, 24}, {100, 23}};
    for (const auto& [f, lead] : cases) {
        SCOPED_TRACE(f);
        // Full pages before it, then the header, then the findings above it on its page. Position
        // 10 gives 66 + 6 + 0 = 72, counted from 0.
        const std::size_t line = static_cast<std::size_t>((f - 1) / 9 * 66 + 6 + (f - 1) % 9 * 6);
        EXPECT_EQ(printed[line], blanks(9) + std::to_string(f) + ".  " + blanks(lead) + cited);
        for (std::size_t i = line + 1; i < line + 6; ++i) EXPECT_EQ(printed[i], "") << "line " << i + 1;
    }
    EXPECT_EQ(printed[6 + 6 * 6 + 1], blanks(9) + sampleCitation(2));  // position 7, as usual
}

TEST(ListFindings, TextBeginningWithTwoBlanksShowsTheCitationOnLineOne) {
    FixtureDatabase db = sampleFixture();
    db.findings[0].text = "  " + sampleText(1);
    Listing l(db);
    l.result({1});
    l.h.terminal.typeLine("");
    l.h.terminal.type("x");
    ASSERT_EQ(l.run(), RunEnd::Returned);
    EXPECT_EQ(l.h.row(6), "    1.  " + sampleCitation(1));
    // The finding still takes its six rows although it fills one, so whatever follows it keeps its
    // place.
    for (int r = 7; r <= 11; ++r) EXPECT_EQ(l.h.row(r), "") << "row " << r;
}

}  // namespace
}  // namespace quendar::testing
