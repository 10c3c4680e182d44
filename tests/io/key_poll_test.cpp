// The key poll: it never waits, takes typed-ahead keys in order, gives keys
// without a character code as code 0 and a scan code, and hands a remembered
// Ctrl-Break over once.
#include <gtest/gtest.h>

#include "io/console.h"
#include "support/headless_terminal.h"

namespace quendar {
namespace {

struct Rig {
    FakeClock clock;
    HeadlessTerminal terminal{clock};
    Console con{terminal, clock};
};

TEST(KeyPoll, ReturnsAtOnceWithWhatIsWaiting) {
    Rig rig;
    const Clock::TimePoint start = rig.clock.now();
    EXPECT_EQ(pollKey(rig.con), "");  // no key: no wait, no script needed
    rig.terminal.type("a");
    rig.terminal.press(extendedKey(scan::f1));
    rig.terminal.type("\r");
    EXPECT_EQ(pollKey(rig.con), "a");
    EXPECT_EQ(pollKey(rig.con), std::string({'\0', static_cast<char>(scan::f1)}));
    EXPECT_EQ(pollKey(rig.con), "\r");
    EXPECT_EQ(pollKey(rig.con), "");
    EXPECT_EQ(rig.clock.now(), start);
}

TEST(KeyPoll, RemembersCtrlBreakOnceAheadOfTypedKeys) {
    Rig rig;
    rig.terminal.type("x");
    rig.terminal.pressBreak();
    EXPECT_EQ(pollKey(rig.con), "\x03");
    EXPECT_EQ(pollKey(rig.con), "x");
    EXPECT_EQ(pollKey(rig.con), "");
}

TEST(KeyPoll, ShowsWhatWasWrittenAndEchoesNothing) {
    Rig rig;
    writeText(rig.con, "Prompt ");
    rig.terminal.type("k");
    const unsigned presentsBefore = rig.terminal.presents;
    EXPECT_EQ(pollKey(rig.con), "k");
    EXPECT_GT(rig.terminal.presents, presentsBefore);
    EXPECT_EQ(screenRowTrimmed(rig.con.screen, 1), "Prompt");
    EXPECT_EQ(rig.con.screen.column, 8);
}

}  // namespace
}  // namespace quendar
