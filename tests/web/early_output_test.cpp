// A program's last words before it ended in its first second: the last
// printed line of its terminal output, with nothing raw in it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "web/session/early_output.h"

namespace quendar::web {
namespace {

using namespace std::chrono_literals;

// Escape sequences and control bytes are removed before a line is judged blank, so a last line
// holding only "\x1b[K" is passed over and "said" is found. The two UTF-8 bytes of one accented
// letter become a single question mark.
TEST(EarlyOutputTest, TheLastPrintedLineAlone) {
    const struct {
        const char* name;
        // Literals are split after "\x1b" where a digit follows, because a hex escape in C++ takes
        // in every hex digit after it.
        std::string output;
        std::string line;
    } cases[] = {
        {"one line", "quendar: JSUM.BIN: No such file or directory\r\n",
         "quendar: JSUM.BIN: No such file or directory"},
        {"the last of several", "starting\r\nquendar: cannot open DBFIND.DAT\r\n\r\n",
         "quendar: cannot open DBFIND.DAT"},
        {"no line end", "Error 53 in line 120", "Error 53 in line 120"},
        {"escape sequences out", "\x1b[2J\x1b[1;1H\x1b[33mFile not found\x1b[0m in line 7\r\n",
         "File not found in line 7"},
        {"other escapes and controls out",
         "\x1b"
         "7\x07gone\x01\x1b"
         "8\r\n",
         "gone"},
        {"beyond ASCII as one mark", "caf\xc3\xa9 closed\n", "caf? closed"},
        {"blank lines are no line", "said\r\n   \r\n\x1b[K\r\n", "said"},
        {"nothing printed", "\x1b[2J\x1b[H", ""},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(lastPrintedLine(c.output), c.line) << c.name;
    EXPECT_EQ(lastPrintedLine(std::string(500, 'x')), std::string(EarlyOutput::lineLength, 'x'));
}

// The 2000 bytes at 500 ms push "first" out of the bounded tail. Output at exactly 1 s is already
// too late; had it been taken, the tail would end in "later".
TEST(EarlyOutputTest, OnlyTheFirstSecondsLastBytesAreKept) {
    EarlyOutput early;
    early.add("first\r\n", 10ms);
    early.add(std::string(2000, 'y'), 500ms);
    early.add("later\r\n", 1s);
    EXPECT_EQ(early.tail, std::string(EarlyOutput::kept, 'y'));
}

}  // namespace
}  // namespace quendar::web
