// The descriptor list: its screen, its pause, its printed page.
#include <gtest/gtest.h>

#include "listing/listings.h"
#include "support/program_harness.h"

namespace quendar::testing {
namespace {

const std::string title = "TOLV Information Retrieval System";
const std::string heading = "         ID   Descriptor                   Abbr 1   Abbr 2  Entries";
const std::string prompt = "Type 'Carriage Return' to continue.";

// The organisation's name, as long as an installation may have it. The
// title line holds it from column 40: a name of more than 40 characters
// would reach column 80, and the device's automatic line end there would
// add a line to the screen and to the printed page.
const std::string organisation = "Tolvane Survey Office, Records Division.";
static_assert(sizeof "Tolvane Survey Office, Records Division." - 1 == 40);

struct DescriptorList {
    explicit DescriptorList(PrintMode mode) {
        h.startUp();
        h.p().state.organisationName = organisation;
        h.p().state.printMode = mode;
    }
    RunEnd run() {
        return h.runOperation([](Program& p) { listDescriptors(p); });
    }
    ProgramHarness h;
};

std::string blanks(std::size_t n) { return std::string(n, ' '); }

// Rows of the sample database (entries counted from its twelve findings).
const std::string row1 =
    blanks(10) + "1." + "  " + "READING" + blanks(22) + "READING" + blanks(4) + "RDG" + blanks(5) + "   3";
const std::string row2 =
    blanks(10) + "2." + "  " + "MATHEMATICS" + blanks(18) + "MATH" + blanks(7) + "MTH" + blanks(5) + "   6";
const std::string row5 =
    blanks(10) + "5." + "  " + "SOCIAL STUDIES" + blanks(15) + "SOC ST" + blanks(5) + "SS" + blanks(6) + "   0";
const std::string row37 =
    blanks(9) + "37." + "  " + "OTHER LANGUAGE" + blanks(15) + "OTH LANG" + blanks(3) + "OL" + blanks(6) + "   0";
const std::string titleLine = title + blanks(39 - title.size()) + organisation;
const std::string endOfList = blanks(39) + "end of descriptor list";

TEST(ListDescriptors, ScreenLayout) {
    // A short catalogue keeps the whole screen in view.
    DescriptorList d(PrintMode::None);
    d.h.p().state.descriptorCount = 5;
    ASSERT_EQ(d.run(), RunEnd::ScriptExhausted);  // at the closing prompt
    const std::vector<std::string> expected = {
        titleLine, "", blanks(19) + "Variable list", "", "", heading, "", row1, row2,
        // rows 3 and 4 are checked by their columns below
    };
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(d.h.row(static_cast<int>(i) + 1), expected[i]);
    EXPECT_EQ(d.h.row(12), row5);
    EXPECT_EQ(d.h.row(13), endOfList);
    EXPECT_EQ(d.h.row(14), "");
    EXPECT_EQ(d.h.row(15), "    " + prompt);
    EXPECT_EQ(row1.size(), 66u);
}

TEST(ListDescriptors, PausesBeforeRow21AndEndsWithItsPrompt) {
    DescriptorList d(PrintMode::None);
    ASSERT_EQ(d.run(), RunEnd::ScriptExhausted);  // at the pause
    EXPECT_EQ(d.h.row(1), heading);               // the lines above it have scrolled away
    EXPECT_EQ(d.h.row(3), row1);
    EXPECT_EQ(d.h.row(22).substr(0, 12), blanks(9) + "20.");
    EXPECT_EQ(d.h.row(23), "");
    EXPECT_EQ(d.h.row(24), prompt);

    DescriptorList again(PrintMode::None);
    again.h.terminal.typeLine("whatever");
    again.h.terminal.typeLine("q");
    ASSERT_EQ(again.run(), RunEnd::Returned);
    // The Enter of the closing answer has moved everything up one more row.
    EXPECT_EQ(again.h.row(1), prompt + "whatever");
    EXPECT_EQ(again.h.row(2), "");
    EXPECT_EQ(again.h.row(3), "");
    EXPECT_EQ(again.h.row(4).substr(0, 12), blanks(9) + "21.");
    EXPECT_EQ(again.h.row(20), row37);
    EXPECT_EQ(again.h.row(21), endOfList);
    EXPECT_EQ(again.h.row(22), "");
    EXPECT_EQ(again.h.row(23), "    " + prompt + "q");
    EXPECT_TRUE(again.h.terminal.keys.empty());
}

TEST(ListDescriptors, CopyPrintsOnePageOf66Lines) {
    DescriptorList d(PrintMode::Copy);
    d.h.terminal.typeLine("");
    d.h.terminal.typeLine("");
    ASSERT_EQ(d.run(), RunEnd::Returned);
    const std::vector<std::string> printed = d.h.printedLines();
    ASSERT_EQ(printed.size(), 66u);
    const std::vector<std::string> top = {"", titleLine, "", blanks(19) + "Descriptor List", "", "", heading, ""};
    for (std::size_t i = 0; i < top.size(); ++i) EXPECT_EQ(printed[i], top[i]) << "line " << i + 1;
    EXPECT_EQ(printed[8], row1);
    EXPECT_EQ(printed[9], row2);
    EXPECT_EQ(printed[44], row37);
    for (std::size_t i = 45; i < 66; ++i) EXPECT_EQ(printed[i], "") << "line " << i + 1;
    // Neither the closing line nor the prompts are printed; no form feed.
    EXPECT_EQ(d.h.printerSink.bytes.find("end of descriptor list"), std::string::npos);
    EXPECT_EQ(d.h.printerSink.bytes.find("Carriage"), std::string::npos);
    EXPECT_EQ(d.h.printerSink.bytes.find('\f'), std::string::npos);
}

TEST(ListDescriptors, ContinuousShowsTheListAndDoesNotPrint) {
    DescriptorList d(PrintMode::Continuous);
    ASSERT_EQ(d.run(), RunEnd::ScriptExhausted);  // it still pauses before row 21
    EXPECT_EQ(d.h.row(24), prompt);

    DescriptorList whole(PrintMode::Continuous);
    whole.h.terminal.typeLine("");
    whole.h.terminal.typeLine("");
    ASSERT_EQ(whole.run(), RunEnd::Returned);
    EXPECT_TRUE(whole.h.printerSink.bytes.empty());
    EXPECT_EQ(whole.h.row(21), endOfList);
}

TEST(ListDescriptors, LongTextsAreCutToTheirFields) {
    DescriptorList d(PrintMode::None);
    d.h.p().state.descriptorCount = 1;
    d.h.p().catalogue[1].name = "A NAME OF THIRTY-ONE CHARACTERS";
    d.h.p().catalogue[1].abbr1 = "THIRTEEN CHAR";
    ASSERT_EQ(d.run(), RunEnd::ScriptExhausted);
    EXPECT_EQ(d.h.row(8),
              blanks(10) + "1." + "  " + "A NAME OF THIRTY-ONE CHARACTE" + "THIRTEEN CH" + "RDG" + blanks(5) + "   3");
}

}  // namespace
}  // namespace quendar::testing
