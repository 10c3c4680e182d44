// The text page viewer: screenfuls with pauses, the printed pages, the stop
// at a pause, the continuous copy and the missing page file.
#include <gtest/gtest.h>

#include "program/text_page.h"
#include "support/program_harness.h"

namespace quendar::testing {
namespace {

// Shows generated page files through showTextPage and checks the screen, the printer output and
// how the run ended. pageOf makes the input, Viewer installs it in a sample database and starts
// the program, and the keys queued on its terminal answer the pauses and the final wait. A script
// that is too short is useful too: the run then ends as ScriptExhausted, with the screen as it
// stood at the wait. Expected rows come from shown, expected print from joined lists of lines.
const std::string title = "TOLV Information Retrieval System";
const std::string morePrompt = "    ** More -- type 'S' to stop,  or press 'carriage return' to continue **";
const std::string closing = "End of information. Type any key to return.";

// A page file with a first line that is never shown and `n` text lines.
std::string pageOf(int n) {
    std::vector<std::string> lines{"Title line, never shown"};
    for (int k = 1; k <= n; ++k) lines.push_back("Line " + std::to_string(k));
    return pageFile(lines);
}

// The viewer indents text by four blanks on the screen and in print, so both kinds of check use
// this.
std::string shown(int k) { return "    Line " + std::to_string(k); }

// The mode is set after startUp, so it holds whatever start-up does to the state. run reads
// pageFileName when it is called, so a test can still point it at another file after construction.
struct Viewer {
    explicit Viewer(const std::string& pageBytes, PrintMode mode) : h(withPage(pageBytes)) {
        h.startUp();
        h.p().state.printMode = mode;
    }
    static FixtureDatabase withPage(const std::string& bytes) {
        FixtureDatabase db = sampleFixture();
        db.pages["@HA.OVL"] = bytes;
        return db;
    }
    RunEnd run() {
        return h.runOperation([this](Program& p) { showTextPage(p, pageFileName); });
    }
    ProgramHarness h;
    std::string pageFileName = "@HA.OVL";
};

void expectHeader(const ProgramHarness& h) {
    EXPECT_EQ(h.row(1), title);
    EXPECT_EQ(h.row(2), std::string(h.program->state.organisationName));
    EXPECT_EQ(h.row(3), "");
}

TEST(ShowTextPage, EighteenLinesFitOneScreen) {
    Viewer v(pageOf(18), PrintMode::None);
    v.h.terminal.type("x");
    ASSERT_EQ(v.run(), RunEnd::Returned);
    expectHeader(v.h);
    for (int k = 1; k <= 18; ++k) EXPECT_EQ(v.h.row(3 + k), shown(k));
    EXPECT_EQ(v.h.row(22), "");
    EXPECT_EQ(v.h.row(23), closing);
    EXPECT_TRUE(v.h.terminal.keys.empty());  // the key was taken
    EXPECT_TRUE(v.h.printerSink.bytes.empty());
    EXPECT_EQ(openFileCount(v.h.p().files), 0);
}

TEST(ShowTextPage, FileOfOneLineShowsNothingButTheClosingMessage) {
    Viewer v(pageFile({"Title line, never shown"}), PrintMode::None);
    v.h.terminal.type("x");
    ASSERT_EQ(v.run(), RunEnd::Returned);
    expectHeader(v.h);
    EXPECT_EQ(v.h.row(4), "");
    EXPECT_EQ(v.h.row(5), closing);
}

TEST(ShowTextPage, PausesBeforeLines19And38) {
    {
        Viewer v(pageOf(40), PrintMode::None);
        ASSERT_EQ(v.run(), RunEnd::ScriptExhausted);  // waiting at the first pause
        expectHeader(v.h);
        for (int k = 1; k <= 18; ++k) EXPECT_EQ(v.h.row(3 + k), shown(k));
        EXPECT_EQ(v.h.row(22), "");
        EXPECT_EQ(v.h.row(23), morePrompt);
    }
    {
        Viewer v(pageOf(40), PrintMode::None);
        v.h.terminal.typeLine("");
        ASSERT_EQ(v.run(), RunEnd::ScriptExhausted);  // at the second pause
        expectHeader(v.h);
        for (int k = 19; k <= 37; ++k) EXPECT_EQ(v.h.row(k - 15), shown(k));
        EXPECT_EQ(v.h.row(23), "");
        EXPECT_EQ(v.h.row(24), morePrompt);
    }
}

TEST(ShowTextPage, NineteenthLineOpensTheSecondScreen) {
    Viewer v(pageOf(19), PrintMode::None);
    v.h.terminal.typeLine("");
    v.h.terminal.type("x");
    ASSERT_EQ(v.run(), RunEnd::Returned);
    expectHeader(v.h);
    EXPECT_EQ(v.h.row(4), shown(19));
    EXPECT_EQ(v.h.row(5), "");
    EXPECT_EQ(v.h.row(6), closing);
}

TEST(ShowTextPage, AnswersAtThePause) {
    const std::vector<std::pair<std::string, bool>> cases = {{"s", true}, {"S", true},      {"Stop", true},
                                                             {"", false}, {"go on", false}, {" S", false}};
    for (const auto& [answer, stops] : cases) {
        SCOPED_TRACE("answer \"" + answer + "\"");
        Viewer v(pageOf(25), PrintMode::None);
        v.h.terminal.typeLine(answer);
        // A stopped viewer gets no key: if it still waited for one, the run would end as
        // ScriptExhausted instead of Returned.
        if (!stops) v.h.terminal.type("x");
        ASSERT_EQ(v.run(), RunEnd::Returned);
        EXPECT_EQ(openFileCount(v.h.p().files), 0);
        if (stops) {
            // No closing message and no key wait: the pause stays on the screen.
            EXPECT_NE(v.h.screenText().find(morePrompt), std::string::npos);
            EXPECT_EQ(v.h.screenText().find(closing), std::string::npos);
        } else {
            EXPECT_EQ(v.h.row(4), shown(19));
            EXPECT_EQ(v.h.row(10), shown(25));
            EXPECT_EQ(v.h.row(12), closing);
        }
    }
}

TEST(ShowTextPage, StopWhilePrintingLeavesThePageUnfinished) {
    Viewer v(pageOf(40), PrintMode::Copy);
    v.h.terminal.typeLine("s");
    ASSERT_EQ(v.run(), RunEnd::Returned);
    const std::vector<std::string> printed = v.h.printedLines();
    ASSERT_EQ(printed.size(), 1u + 5u + 19u);  // the 19th line was printed before the pause
    EXPECT_EQ(printed[6], shown(1));
    EXPECT_EQ(printed[24], shown(19));
}

TEST(ShowTextPage, ContinuousNeverPausesAndPrintsAsACopyDoes) {
    Viewer continuous(pageOf(40), PrintMode::Continuous);
    continuous.h.terminal.type("x");
    ASSERT_EQ(continuous.run(), RunEnd::Returned);
    EXPECT_EQ(continuous.h.row(22), shown(40));
    EXPECT_EQ(continuous.h.row(23), "");
    EXPECT_EQ(continuous.h.row(24), closing);
    EXPECT_EQ(continuous.h.screenText().find("** More"), std::string::npos);

    Viewer copy(pageOf(40), PrintMode::Copy);
    copy.h.terminal.typeLine("");
    copy.h.terminal.typeLine("");
    copy.h.terminal.type("x");
    ASSERT_EQ(copy.run(), RunEnd::Returned);
    EXPECT_FALSE(copy.h.printerSink.bytes.empty());
    EXPECT_EQ(continuous.h.printerSink.bytes, copy.h.printerSink.bytes);
}

// The five header lines of printed page k.
std::vector<std::string> printedHeader(const ProgramHarness& h, int k) {
    // The title is padded to 59 columns so that "Page" starts in column 60. A title longer than
    // that would make the unsigned subtraction wrap.
    return {"", title + std::string(59 - title.size(), ' ') + "Page  " + std::to_string(k) + " ",
            h.program->state.organisationName, "", ""};
}

std::vector<std::string> empties(int n) { return std::vector<std::string>(static_cast<std::size_t>(n), ""); }

std::vector<std::string> shownLines(int from, int to) {
    std::vector<std::string> lines;
    for (int k = from; k <= to; ++k) lines.push_back(shown(k));
    return lines;
}

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(ShowTextPage, PrintedPages) {
    // The sizes lie around the limits: 18 and 19 around the first pause, 55 and 56 around a full
    // page of 55 text lines.
    for (int n : {0, 18, 19, 55, 56}) {
        SCOPED_TRACE(std::to_string(n) + " lines after the first");
        Viewer v(pageOf(n), PrintMode::Copy);
        for (int pause = 1; pause <= n / 19; ++pause) v.h.terminal.typeLine("");
        v.h.terminal.type("x");
        ASSERT_EQ(v.run(), RunEnd::Returned);

        const ProgramHarness& h = v.h;
        std::vector<std::string> expected;
        switch (n) {
            case 0: expected = joined({empties(1), empties(60)}); break;
            case 18: expected = joined({empties(1), printedHeader(h, 1), shownLines(1, 18), empties(42)}); break;
            case 19: expected = joined({empties(1), printedHeader(h, 1), shownLines(1, 19), empties(41)}); break;
            case 55: expected = joined({empties(1), printedHeader(h, 1), shownLines(1, 55), empties(60)}); break;
            case 56:
                expected = joined({empties(1), printedHeader(h, 1), shownLines(1, 55), empties(5), printedHeader(h, 2),
                                   shownLines(56, 56), empties(59)});
                break;
        }
        EXPECT_EQ(h.printedLines(), expected);
        EXPECT_EQ(h.printerSink.bytes.find('\f'), std::string::npos);
    }
}

TEST(ShowTextPage, MissingOrEmptyPageFileEndsTheProgram) {
    const std::vector<std::pair<const char*, int>> cases = {{"missing", 53}, {"empty", 62}};
    for (const auto& [what, code] : cases) {
        SCOPED_TRACE(what);
        // Empty bytes give a file without a first line to read. The missing case leaves that file
        // in place and asks for a name the database lacks.
        Viewer v("", PrintMode::None);
        if (std::string(what) == "missing") v.pageFileName = "@HZ.OVL";
        ASSERT_EQ(v.run(), RunEnd::Fatal);
        EXPECT_EQ(v.h.fatalCode, code);
        EXPECT_EQ(v.h.row(1), title);  // the report stands where the page would have begun
        EXPECT_NE(v.h.row(5).find(code == 53 ? "File not found in line " : "Input past end in line "),
                  std::string::npos);
    }
}

TEST(ShowTextPage, FileWithoutCtrlZShowsTheZeroBytesOfItsLastBlockAsALine) {
    // No Ctrl-Z marks the end of the text here, so row 6 holds an extra empty line and the closing
    // message moves from row 7 to row 8.
    Viewer v("Title\r\nA\r\nB\r\n", PrintMode::None);
    v.h.terminal.type("x");
    ASSERT_EQ(v.run(), RunEnd::Returned);
    EXPECT_EQ(v.h.row(4), "    A");
    EXPECT_EQ(v.h.row(5), "    B");
    EXPECT_EQ(v.h.row(6), "");  // the empty line of the zero bytes
    EXPECT_EQ(v.h.row(7), "");
    EXPECT_EQ(v.h.row(8), closing);
}

}  // namespace
}  // namespace quendar::testing
