// Keys without a character code, from the bytes a terminal sends to where
// the program takes them: refused with the error beep in an entry, the end
// of the welcome wait (and discarded there), an ordinary key at "Type any
// key". None of their bytes reaches an answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/line_entry.h"
#include "program/text_page.h"
#include "support/fixture_db.h"
#include "support/program_harness.h"
#include "terminal/key_decoder.h"

namespace quendar::testing {
namespace {

struct KeySequence {
    const char* name;
    std::string bytes;  // as the terminal sends them, none bound in its description
};

const KeySequence sequences[] = {
    {"CtrlUp", "\x1b[1;5A"},
    {"CtrlDown", "\x1b[1;5B"},
    {"AltUp", "\x1b[1;3A"},
    {"AltLeft", "\x1b[1;3D"},
    {"ShiftCtrlRight", "\x1b[1;6C"},
    {"CtrlF5", "\x1b[15;5~"},
    {"UnknownCsi", "\x1b[34~"},
    {"Ss3Letter", "\x1bOx"},
    {"AltWithArrow", "\x1b\x1b[A"},
    {"CtrlSpace", std::string(1, '\0')},
    {"AltLetterReported", "\x1b[27;3;97~"},
    {"AltLetterReportedOtherForm", "\x1b[120;3u"},
};

// The keys the real terminal makes of the bytes.
std::vector<Key> keysOf(const std::string& bytes) {
    std::vector<KeyInput> inputs;
    for (const char c : bytes) inputs.push_back(KeyInput{false, static_cast<unsigned char>(c)});
    return decodeInputs(inputs, ModifiedKeyCodes{});
}

class KeyWithoutCharacter : public ::testing::TestWithParam<KeySequence> {
protected:
    // The sequence is one key press, so it must give one key.
    Key key() const {
        const std::vector<Key> keys = keysOf(GetParam().bytes);
        EXPECT_EQ(keys.size(), 1u);
        return keys.empty() ? charKey('?') : keys.front();
    }
};

TEST_P(KeyWithoutCharacter, IsRefusedWithTheErrorBeepInAnEntry) {
    FakeClock clock;
    HeadlessTerminal terminal{clock};
    Console con{terminal, clock};
    terminal.type("ab");
    terminal.press(key());
    terminal.typeLine("c");
    EXPECT_EQ(readLine(con), "abc");
    EXPECT_EQ(con.screen.errorBeepCount, 1u);
}

TEST_P(KeyWithoutCharacter, EndsTheWelcomeWaitAndIsDiscarded) {
    ProgramHarness h;
    h.terminal.press(key());
    h.terminal.typeLine("i");
    EXPECT_EQ(h.runProgram(), RunEnd::ScriptExhausted);
    EXPECT_NE(h.row(1).find("Information Menu"), std::string::npos);
    EXPECT_EQ(h.p().console.screen.bellCount, 0u);
    EXPECT_EQ(h.p().console.screen.errorBeepCount, 0u);
}

TEST_P(KeyWithoutCharacter, IsAnOrdinaryKeyAtTypeAnyKey) {
    FixtureDatabase db = sampleFixture();
    db.pages["@HA.OVL"] = pageFile({"Title line", "The only line"});
    ProgramHarness h(db);
    h.startUp();
    h.terminal.press(key());
    EXPECT_EQ(h.runOperation([](Program& p) { showTextPage(p, "@HA.OVL"); }), RunEnd::Returned);
    EXPECT_TRUE(h.terminal.keys.empty());
}

INSTANTIATE_TEST_SUITE_P(Sequences, KeyWithoutCharacter, ::testing::ValuesIn(sequences),
                         [](const ::testing::TestParamInfo<KeySequence>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace quendar::testing
