// Start-up's settings, the welcome screen and its wait, the delay-unit
// pause, and the start-up's end when an index file is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>

#include "build_settings.h"
#include "io/fatal.h"
#include "program/pause.h"
#include "start/installation.h"
#include "start/run_program.h"
#include "support/program_harness.h"

namespace quendar {
namespace {

using quendar::testing::ProgramHarness;
using quendar::testing::RunEnd;

std::string at(int column, std::string_view text) {
    return std::string(static_cast<std::size_t>(column - 1), ' ') + std::string(text);
}

struct WelcomeTest : ::testing::Test {
    ProgramHarness h;
    void SetUp() override { h.startUp(); }
    RunEnd welcome() {
        return h.runOperation([](Program& p) { waitAtWelcomeScreen(p); });
    }
};

// The settings and starting values start-up gives ProgramState, and the
// console it leaves: colour 6 on 0, no key labels.
TEST(StartUp, SettingsAndStartingValues) {
    ProgramHarness h;
    h.p().state.selection[5] = 9;  // start-up empties every slot
    h.startUp();
    const ProgramState& s = h.p().state;
    EXPECT_EQ(s.versionNumber, 1.16f);
    EXPECT_EQ(s.descriptorCount, 37);
    EXPECT_EQ(s.lineWidth, 70);
    EXPECT_EQ(s.titleText, "TOLV Information Retrieval System");
    EXPECT_EQ(s.organisationName, installation::organisationName);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(s.menuContactLines[i], installation::menuContactLines[i]);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(s.welcomeContactLines[i], installation::welcomeContactLines[i]);
    EXPECT_TRUE(std::all_of(s.selection.begin(), s.selection.end(), [](std::int16_t id) { return id == 0; }));
    EXPECT_EQ(s.selectionCount, 0);
    EXPECT_EQ(s.resultCount, 0);
    EXPECT_EQ(s.totalFindings, 12);
    EXPECT_EQ(s.menuAnswer, "");
    EXPECT_EQ(s.printMode, PrintMode::None);
    EXPECT_EQ(h.p().console.screen.foreground, 6);
    EXPECT_EQ(h.p().console.screen.background, 0);
    EXPECT_EQ(h.row(25), "");  // no key labels
    // The delay unit, on the clock: the build's length.
    const auto beforePause = h.clock.now();
    waitDelayUnits(h.p(), 1);
    EXPECT_EQ(h.clock.now() - beforePause, std::chrono::milliseconds(QUENDAR_DELAY_UNIT_MS));
}

TEST_F(WelcomeTest, ScreenRowByRow) {
    EXPECT_EQ(welcome(), RunEnd::Returned);
    const ProgramState& s = h.p().state;
    std::vector<std::string> golden(25);
    golden[2] = at(31, "WELCOME TO THE");
    golden[4] = at(17, "TOLVANE SURVEY");
    golden[5] = at(24, "INFORMATION RETRIEVAL SYSTEM");
    golden[8] = at(33, "(QUENDAR)");
    golden[15] = at(22, "Developed and maintained by the");
    golden[16] = at(22, s.organisationName);
    for (int i = 0; i < 4; ++i) golden[19 + i] = s.welcomeContactLines[static_cast<std::size_t>(i)];
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(h.row(r), golden[static_cast<std::size_t>(r - 1)]) << "row " << r;
    EXPECT_EQ(h.p().console.screen.row, 24);
    EXPECT_EQ(h.p().console.screen.column, 1);
}

// Without a key the wait lasts its whole length on the clock, and in
// between it blocks instead of polling: the terminal is asked for a key at
// its start and at its end only.
TEST_F(WelcomeTest, WithoutAKeyTheWaitLastsItsWholeLength) {
    const unsigned terminalBefore = h.terminal.polls;
    const auto clockBefore = h.clock.now();
    EXPECT_EQ(welcome(), RunEnd::Returned);
    EXPECT_EQ(h.terminal.polls - terminalBefore, 2u);
    const auto waited = h.clock.now() - clockBefore;
    const auto whole = std::chrono::milliseconds(QUENDAR_WELCOME_WAIT_MS);
    EXPECT_LE(waited, whole);
    EXPECT_GE(waited, whole - std::chrono::milliseconds(2));
}

// A key that comes during the wait ends it at once, when it comes, early
// or late in the wait: the terminal is asked at the start and when the key
// has come.
TEST_F(WelcomeTest, KeyDuringTheWaitEndsItWhenItComes) {
    const std::chrono::nanoseconds whole = std::chrono::milliseconds(QUENDAR_WELCOME_WAIT_MS);
    struct Case {
        int numerator, denominator;  // when the key comes, as a part of the wait
    };
    for (const Case c : {Case{1, 4}, Case{1, 2}, Case{1, 16000}, Case{15999, 16000}}) {
        const unsigned terminalBefore = h.terminal.polls;
        const auto start = h.clock.now();
        const auto when = start + whole * c.numerator / c.denominator;
        h.terminal.pressAt(when, charKey('k'));
        h.terminal.pressAt(when + whole, charKey('z'));
        EXPECT_EQ(welcome(), RunEnd::Returned);
        EXPECT_EQ(h.clock.now(), when) << c.numerator << "/" << c.denominator;
        EXPECT_EQ(h.terminal.polls - terminalBefore, 2u) << c.numerator << "/" << c.denominator;
        EXPECT_TRUE(h.terminal.keys.empty());  // the key was taken and discarded
        ASSERT_EQ(h.terminal.timedKeys.size(), 1u);
        h.terminal.timedKeys.clear();
    }
}

// A key typed while the index files loaded ends the wait at the first poll,
// whatever key it is; the interrupt key is only a key here.
TEST_F(WelcomeTest, TypedAheadKeyEndsTheWaitAtOnce) {
    for (Key key : {charKey('x'), charKey(13), extendedKey(scan::f1), charKey(3)}) {
        h.terminal.keys.clear();
        h.terminal.press(key);
        h.terminal.press(charKey('z'));
        const unsigned terminalBefore = h.terminal.polls;
        const auto clockBefore = h.clock.now();
        EXPECT_EQ(welcome(), RunEnd::Returned);
        EXPECT_EQ(h.terminal.polls - terminalBefore, 1u);
        EXPECT_EQ(h.clock.now(), clockBefore);
        ASSERT_EQ(h.terminal.keys.size(), 1u);  // only the key that ended the wait was taken
        EXPECT_EQ(h.terminal.keys.front(), charKey('z'));
    }
}

TEST_F(WelcomeTest, RememberedBreakEndsTheWaitLikeAKey) {
    h.terminal.pressBreak();
    h.terminal.type("i");
    EXPECT_EQ(welcome(), RunEnd::Returned);
    EXPECT_FALSE(h.terminal.breakPending);
    EXPECT_EQ(h.terminal.keys.size(), 1u);
}

// A pause lasts n delay units on the clock and leaves typed keys alone.
TEST(WaitDelayUnits, LastsNUnitsAndReadsNoKey) {
    ProgramHarness h;
    h.terminal.type("ab");
    for (int n : {0, 1, 6}) {
        const auto before = h.clock.now();
        const unsigned polls = h.terminal.polls;
        waitDelayUnits(h.p(), n);
        EXPECT_EQ(h.clock.now() - before, n * std::chrono::milliseconds(QUENDAR_DELAY_UNIT_MS)) << n;
        EXPECT_EQ(h.terminal.polls, polls) << n;
        EXPECT_EQ(h.terminal.keys.size(), 2u) << n;
    }
}

// The key that ends the wait never reaches the Main Menu's answer: with it,
// "xi" would be a wrong answer; without it, "i" opens the Information Menu.
TEST(WelcomeKey, IsDiscarded) {
    ProgramHarness h;
    h.terminal.type("x");
    h.terminal.typeLine("i");
    EXPECT_EQ(h.runProgram(), RunEnd::ScriptExhausted);
    EXPECT_NE(h.row(1).find("Information Menu"), std::string::npos);
    EXPECT_EQ(h.p().console.screen.bellCount, 0u);
}

TEST(WelcomeKey, MainMenuFollowsTheWait) {
    ProgramHarness h;
    EXPECT_EQ(h.runProgram(), RunEnd::ScriptExhausted);
    EXPECT_EQ(h.row(1).substr(0, 25), "QUENDAR -- Version  1.16 ");
}

// The report for a missing index file; returns the line number it names.
int expectFileNotFoundReport(ProgramHarness& h) {
    EXPECT_EQ(h.fatalCode, errc::fileNotFound);
    EXPECT_EQ(h.row(1), "");
    std::smatch m;
    const std::string reported = h.row(2);
    EXPECT_TRUE(std::regex_match(reported, m, std::regex("File not found in line ([0-9]+)"))) << reported;
    EXPECT_EQ(h.row(3), "");
    EXPECT_EQ(h.p().console.screen.row, 4);
    EXPECT_EQ(h.p().console.screen.column, 1);
    EXPECT_EQ(h.screenText().find("WELCOME"), std::string::npos);
    return m.empty() ? -1 : std::stoi(m[1]);
}

TEST(MissingIndexFile, JintEndsStartUpAfterJsum) {
    ProgramHarness h;
    std::filesystem::remove(h.dir.path / "JINT.BIN");
    EXPECT_EQ(h.runProgram(), RunEnd::Fatal);
    EXPECT_EQ(h.terminal.presents, 0u) << "the welcome screen was shown";
    expectFileNotFoundReport(h);
    EXPECT_EQ(h.p().state.totalFindings, 12);  // JSUM.BIN was loaded
    const auto& years = h.p().database.referenceYears.years;
    EXPECT_TRUE(std::all_of(years.begin(), years.end(), [](std::int16_t y) { return y == 0; })) << "REFYR.BIN was read";
    EXPECT_EQ(h.terminal.polls, 0u);
}

// Each index file's load is its own statement, so each missing file names
// a line of its own. The report comes before anything reached the terminal:
// the welcome screen is never shown, not even for a moment.
TEST(MissingIndexFile, EachFileNamesItsOwnLine) {
    std::vector<int> lines;
    for (const char* name : {"JSUM.BIN", "JINT.BIN", "REFYR.BIN"}) {
        ProgramHarness h;
        std::filesystem::remove(h.dir.path / name);
        EXPECT_EQ(h.runProgram(), RunEnd::Fatal) << name;
        EXPECT_EQ(h.terminal.presents, 0u) << name << ": a screen was shown before the report";
        lines.push_back(expectFileNotFoundReport(h));
    }
    EXPECT_NE(lines[0], lines[1]);
    EXPECT_NE(lines[1], lines[2]);
    EXPECT_NE(lines[0], lines[2]);
}

}  // namespace
}  // namespace quendar
