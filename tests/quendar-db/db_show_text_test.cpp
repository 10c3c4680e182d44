// quendar-db show and search --text against the program's own findings
// listing for the same findings.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "db_fixture.h"
#include "listing/listings.h"
#include "results/text_encoding.h"
#include "results/text_fill.h"
#include "support/fixture_db.h"
#include "support/program_harness.h"

namespace quendar::db::testing {
namespace {

using quendar::testing::FixtureDatabase;
using quendar::testing::FixtureFinding;

// Findings whose texts wrap over several lines of the listing.
FixtureDatabase wrappingFixture() {
    FixtureDatabase db;
    // The three findings differ in what the citation and the lookup must handle: a page range, an
    // empty page, and an id with a blank inside. The second text holds the code page 437 bytes
    // 0x82 and 0x8B, é and ï. Its literal is broken after each escape, because a hex escape would
    // otherwise take in a following letter such as the c of "cole".
    db.findings = {
        {"M008",
         'B',
         "40-41",
         {2, 15},
         "Thirteen-year-olds in advantaged communities answered more of the mathematics exercises correctly than "
         "the nation as a whole, and the gap grew between the second and the third assessment of the subject."},
        {"R01",
         'a',
         "",
         {1, 14},
         "Nine-year-olds read simple directions well; the reading of longer stories improved at \x82"
         "cole, na\x8b"
         "ve."},
        {"S 3",
         'C',
         "7",
         {3, 16, 35},
         "Males aged seventeen answered more science exercises correctly than females, though fewer of them said "
         "they liked the subject."},
    };
    // The years rise by one from 1970, so the second letter, B, stands for 1971, which the test of
    // the reference line relies on.
    for (int k = 0; k < 30; ++k) db.years[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(1970 + k);
    // Each page holds just two short lines, none of them a citation, so show has only the year to
    // give for a reference.
    for (const char* name : {"@HA.OVL", "@HB.OVL", "@HC.OVL", "@HD.OVL", "@HE.OVL", "@HF.OVL", "@HG.OVL", "@HH.OVL",
                             "@HI.OVL", "@HJ.OVL", "@SB.OVL", "@SD.OVL"})
        db.pages[name] = quendar::testing::pageFile({"title", "line"});
    return db;
}

// What the program's listing shows for finding number f: its text lines
// joined with blanks, and its citation line, both without the indent.
std::pair<std::string, std::string> listedByTheProgram(const FixtureDatabase& db, int f) {
    // Each call starts a fresh program on the fixture, so nothing is left over from the finding
    // listed before.
    quendar::testing::ProgramHarness h(db);
    h.startUp();
    ProgramState& s = h.p().state;
    // The result of a search is put straight into the state, after startUp, and no search is run.
    // The selection and the result list are filled from slot 1, and with one result the listing
    // shows only finding f.
    s.selection[1] = 1;
    s.selectionCount = 1;
    s.resultCount = 1;
    s.resultList[1] = static_cast<std::int16_t>(f);
    h.terminal.typeLine("n");
    h.runOperation([](Program& p) { listFindings(p); });
    std::vector<std::string> lines;
    // Six screen rows: up to five lines of text and the citation after them. Blank rows are
    // dropped, so the citation is the last entry, however many lines the text takes.
    for (int r = 6; r <= 11; ++r)
        if (const std::string row = trimBlanks(h.row(r)); !row.empty()) lines.push_back(row);
    // One line of text and the citation are the least that the code below needs.
    EXPECT_GE(lines.size(), 2u);
    // Cuts the list number off the first line; the 3 is the length of the dot and the two blanks.
    std::string text = lines.front().substr(lines.front().find(".  ") + 3);
    // Joins the remaining text lines and stops before the last entry, the citation. With three
    // lines of text, lines has four entries and i takes 1 and 2.
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) text += " " + lines[i];
    // The screen holds code page 437; the tool writes the same characters as UTF-8.
    return {cp437ToUtf8(text), cp437ToUtf8(lines.back())};
}

TEST(Show, GivesTheTextAndCitationTheListingShows) {
    const FixtureDatabase db = wrappingFixture();
    TempFolder tmp;
    db.writeTo(tmp.path);
    for (std::size_t i = 0; i < db.findings.size(); ++i) {
        const FixtureFinding& f = db.findings[i];
        SCOPED_TRACE(f.id);
        // Findings are numbered from 1 in the order of the fixture.
        const auto [text, citation] = listedByTheProgram(db, static_cast<int>(i) + 1);
        const ToolRun run = runDb({"show", tmp.path.string(), f.id});
        ASSERT_EQ(run.status, 0) << run.err;
        // The text must stand on one line and the citation on the next, each indented by two
        // blanks, so the wrapping of the listing must not show in the tool's output.
        EXPECT_NE(run.out.find("\n  " + text + "\n  " + citation + "\n"), std::string::npos) << run.out;
    }
}

TEST(Show, ManyIdsInTheOrderAskedWithDescriptorsAndReference) {
    TempFolder tmp;
    wrappingFixture().writeTo(tmp.path);
    const ToolRun run = runDb({"show", tmp.path.string(), "R01", "M008"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Position 0 means that the output begins with R01, the id asked for first, although it is the
    // second finding of the database.
    EXPECT_EQ(run.out.find("R01 (finding 2)"), 0u) << run.out;
    EXPECT_NE(run.out.find("\nM008 (finding 1)\n"), std::string::npos);
    EXPECT_NE(run.out.find("  descriptors: MATH, AGE 13\n"), std::string::npos);
    // No references page of build's form: the year without a citation.
    EXPECT_NE(run.out.find("  reference B, 1971: (no citation on the references page)\n"), std::string::npos)
        << run.out;

    // One id that exists and one that does not: the status is 1, but the finding that exists is
    // still written and the other is named under "missing".
    const ToolRun json = runDb({"show", "--json", tmp.path.string(), "S 3", "X"});
    EXPECT_EQ(json.status, 1);
    EXPECT_NE(json.out.find("\"finding_id\": \"S 3\""), std::string::npos) << json.out;
    EXPECT_EQ(nlohmann::json::parse(json.out)["missing"], nlohmann::json::array({"X"})) << json.out;
}

TEST(Show, TakesIdentifiersInAnyCase) {
    TempFolder tmp;
    wrappingFixture().writeTo(tmp.path);
    // The ids are typed in lower case and come back in the output as they are stored.
    const ToolRun run = runDb({"show", tmp.path.string(), "m008", "r01", "s 3"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("M008 (finding 1)"), 0u) << run.out;
    EXPECT_NE(run.out.find("\nR01 (finding 2)\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nS 3 (finding 3)\n"), std::string::npos) << run.out;
}

struct TextCase {
    std::vector<std::string> args;  // after "search DIR"
    std::vector<std::string> ids;   // the findings listed, in order
};

TEST(SearchText, FindsFindingsHoldingEveryWholeWordInAnyCase) {
    TempFolder tmp;
    wrappingFixture().writeTo(tmp.path);
    // Several words, in one --text or in repeated ones, must all be present: "exercises" is in two
    // texts, but only M008 also has "nation". A descriptor term narrows the result in the same
    // way, so "math" with "nine" finds nothing, as R01 does not carry MATH. The full stop in
    // "stories." is ignored, since the text has the word without one.
    const std::vector<TextCase> cases = {
        {{"--text", "exercises"}, {"M008", "S 3"}},
        {{"--text", "EXERCISES correctly males"}, {"S 3"}},
        {{"--text", "exercises", "--text", "nation"}, {"M008"}},
        {{"--text", "nine-year-olds"}, {"R01"}},
        {{"--text", "read"}, {"R01"}},
        {{"--text", "exercise"}, {}},  // whole words only
        {{"--text", "stories."}, {"R01"}},
        {{"--text",
          "\xC3\x89"
          "COLE"},
         {"R01"}},  // É finds é: the code page has both
        {{"--text",
          "na\xC3\xAF"
          "ve"},
         {"R01"}},  // ï has no capital there, and matches itself
        {{"science", "--text", "subject"}, {"S 3"}},
        {{"math", "--text", "nine"}, {}},
    };
    for (const TextCase& c : cases) {
        std::vector<std::string> args = {"search", "--csv", tmp.path.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string line;
        for (const std::string& a : c.args) line += " " + a;
        SCOPED_TRACE(line);
        const ToolRun run = runDb(args);
        // The status is 0 for the cases that find nothing, too.
        ASSERT_EQ(run.status, 0) << run.err;
        std::vector<std::string> ids;
        // Starts at the end of the heading row. From then on "at" is the line end before a row,
        // and the loop stops at the one that closes the output.
        std::size_t at = run.out.find("\r\n");
        while (at != std::string::npos && at + 2 < run.out.size()) {
            // The id is the third column, so two commas are passed: the row "1,3,S 3,C" gives "S
            // 3". This needs no CSV reader, because the first three columns hold neither commas
            // nor quotes here.
            const std::size_t start = run.out.find(',', run.out.find(',', at) + 1) + 1;
            ids.push_back(run.out.substr(start, run.out.find(',', start) - start));
            at = run.out.find("\r\n", at + 2);
        }
        EXPECT_EQ(ids, c.ids) << run.out;
    }
}

}  // namespace
}  // namespace quendar::db::testing
