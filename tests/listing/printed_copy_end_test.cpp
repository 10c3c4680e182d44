// A printed copy is one job: each listing that prints ends its copy once,
// after the copy's last character and before the wait that closes the
// listing (or at a stop), so that the destination is let go while the user
// reads the screen. Without a copy nothing is opened or ended.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "listing/listings.h"
#include "program/print_copy.h"
#include "program/text_page.h"
#include "support/program_harness.h"

namespace quendar::testing {
namespace {

// A page file of `count` numbered text lines after its title line.
std::string longPage(int count) {
    std::vector<std::string> lines{"title"};
    for (int n = 1; n <= count; ++n) lines.push_back("line " + std::to_string(n));
    return pageFile(lines);
}

struct CopyCase {
    std::string name;
    std::function<void(Program&)> operation;
    std::vector<std::string> lines;  // typed lines; the closing key wait gets none
    RunEnd end;
    bool printed;
};

void listFive(Program& p) {
    for (int f = 1; f <= 5; ++f) p.state.resultList[f] = static_cast<std::int16_t>(f);
    p.state.resultCount = 5;
    p.state.selection[1] = 2;
    p.state.selectionCount = 1;
    listFindings(p);
}

void askAndListDescriptors(Program& p) {
    askPrintCopy(p);
    listDescriptors(p);
}

TEST(PrintedCopyEnd, EachPrintingListingEndsItsCopyOnceAfterItsLastCharacter) {
    const std::vector<CopyCase> cases = {
        {"findings, copy, to the closing wait", listFive, {"y", ""}, RunEnd::ScriptExhausted, true},
        {"findings, continuous copy", listFive, {"c"}, RunEnd::ScriptExhausted, true},
        {"findings, copy stopped at the pause", listFive, {"y", "s"}, RunEnd::Returned, true},
        {"findings, no copy", listFive, {"n", ""}, RunEnd::ScriptExhausted, false},
        {"descriptor list, copy", askAndListDescriptors, {"y", ""}, RunEnd::ScriptExhausted, true},
        {"descriptor list, continuous: screen only", askAndListDescriptors, {"c", ""}, RunEnd::ScriptExhausted, false},
        {"page, copy", [](Program& p) { showPage(p, "@HA.OVL"); }, {"y"}, RunEnd::ScriptExhausted, true},
        {"long page, copy through a pause",
         [](Program& p) { showPage(p, "@HB.OVL"); },
         {"y", ""},
         RunEnd::ScriptExhausted,
         true},
        {"long page, copy stopped at the pause",
         [](Program& p) { showPage(p, "@HB.OVL"); },
         {"y", "s"},
         RunEnd::Returned,
         true},
    };
    for (const CopyCase& c : cases) {
        FixtureDatabase db = sampleFixture();
        db.pages["@HB.OVL"] = longPage(30);
        ProgramHarness h(db);
        h.startUp();
        for (const std::string& line : c.lines) h.terminal.typeLine(line);
        EXPECT_EQ(h.runOperation(c.operation), c.end) << c.name;
        if (c.printed) {
            EXPECT_FALSE(h.printerSink.bytes.empty()) << c.name;
            EXPECT_EQ(h.printerSink.copyEnds, std::vector<std::size_t>{h.printerSink.bytes.size()}) << c.name;
        } else {
            EXPECT_EQ(h.printerSink.bytes, "") << c.name;
            EXPECT_TRUE(h.printerSink.copyEnds.empty()) << c.name;
        }
    }
}

// Two copies in one session are two jobs, each ended at its own end.
TEST(PrintedCopyEnd, TwoCopiesAreTwoJobs) {
    ProgramHarness h;
    h.startUp();
    for (const char* line : {"y", "", "y", ""}) h.terminal.typeLine(line);
    h.terminal.type("x");
    EXPECT_EQ(h.runOperation([](Program& p) {
        showPage(p, "@HA.OVL");
        showPage(p, "@HC.OVL");
    }),
              RunEnd::Returned);
    ASSERT_EQ(h.printerSink.copyEnds.size(), 2u);
    const std::size_t first = h.printerSink.copyEnds[0];
    EXPECT_EQ(h.printerSink.copyEnds[1], h.printerSink.bytes.size());
    EXPECT_NE(h.printerSink.bytes.substr(0, first).find("HA"), std::string::npos);
    EXPECT_NE(h.printerSink.bytes.substr(first).find("HC"), std::string::npos);
}

}  // namespace
}  // namespace quendar::testing
