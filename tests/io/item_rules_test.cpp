// The item rules, run against both devices: the same statements must give
// the same characters on the screen and on the printer.
#include <gtest/gtest.h>

#include "io/console.h"
#include "io/fatal.h"
#include "support/headless_terminal.h"
#include "support/memory_printer_sink.h"
#include "support/error_messages.h"

namespace quendar {
namespace {

using quendar::testing::knownErrorMessages;

// Checks how items are laid out, by writing to a Console over a headless terminal and to a Printer
// over a sink in memory. Screen results are read back as cursor position and row text, printer
// results as the exact bytes, line ends included. Table cases that write build a new rig each
// time, so no column or text carries over. In both rigs the order of the members matters, since
// the later ones are built from the earlier.
struct ScreenRig {
    FakeClock clock;
    HeadlessTerminal terminal{clock};
    Console con{terminal, clock};
};

struct PrinterRig {
    MemoryPrinterSink sink;
    Printer printer{sink};
};

TEST(NumberForms, IntegersAndReals) {
    struct Case {
        std::string got, want;
    };
    // A blank stands where the minus sign would be, and the zero before a bare fraction is
    // dropped. Seven digits are the most: 12345678 is rounded to 1.234568E+07, while .0123456
    // still fits in seven places and .01234567 would need eight, so it takes an exponent.
    const Case cases[] = {
        {numberText(37), " 37"},
        {numberText(-5), "-5"},
        {numberText(0), " 0"},
        {numberText(-32768), "-32768"},
        {numberText(1.16f), " 1.16"},
        {numberText(3.0f), " 3"},
        {numberText(0.5f), " .5"},
        {numberText(-0.25f), "-.25"},
        {numberText(1234567.0f), " 1234567"},
        {numberText(12345678.0f), " 1.234568E+07"},
        {numberText(0.01234567f), " 1.234567E-02"},
        {numberText(0.0123456f), " .0123456"},
        {numberText(100.0f), " 100"},
        {numberText(1e10f), " 1E+10"},
        // An exact half on the eighth digit rounds up, never to even.
        {numberText(1234568.5f), " 1234569"},
        {numberText(1234567.5f), " 1234568"},
        {numberText(-1234568.5f), "-1234569"},
        {numberText(99999.999f), " 100000"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(ItemRules, FitRuleOnTheScreen) {
    struct Case {
        const char* name;
        int startColumn;
        std::function<void(Console&)> write;
        int row, column;
    };
    // The cursor ends after the item. At column 75 six places are left, so ten characters go to
    // row 2 and end at column 11; from 71 they fill up to 80 and the cursor wraps to row 2, column
    // 1. The number 37 takes four places, its sign blank and a blank behind it included: it fits
    // at 77 but not at 78.
    const Case cases[] = {
        {"10 characters at column 75 start a new row", 75, [](Console& c) { writeText(c, "0123456789"); }, 2, 11},
        {"10 characters at column 71 fit exactly", 71, [](Console& c) { writeText(c, "0123456789"); }, 2, 1},
        {"number item 37 at column 78 moves on", 78, [](Console& c) { writeNumber(c, 37); }, 2, 5},
        {"number item 37 at column 77 fills to 80", 77, [](Console& c) { writeNumber(c, 37); }, 2, 1},
        {"an empty text at column 80 writes nothing", 80, [](Console& c) { writeText(c, ""); }, 1, 80},
        {"an item longer than a line at column 1 runs on", 1, [](Console& c) { writeText(c, std::string(90, 'x')); }, 2,
         11},
    };
    for (const Case& c : cases) {
        ScreenRig rig;
        moveCursor(rig.con, 1, c.startColumn);
        c.write(rig.con);
        EXPECT_EQ(rig.con.screen.row, c.row) << c.name;
        EXPECT_EQ(rig.con.screen.column, c.column) << c.name;
    }
}

TEST(ItemRules, LineOfEightyCharactersThenLineEndLeavesAnEmptyRow) {
    ScreenRig rig;
    writeText(rig.con, std::string(80, 'a'));
    // The 80th character has already taken the cursor to row 2, so the line end moves on to row 3.
    // On the printer the same shows as two CR LF pairs.
    endLine(rig.con);
    EXPECT_EQ(rig.con.screen.row, 3);
    PrinterRig pr;
    writeText(pr.printer, std::string(80, 'a'));
    endLine(pr.printer);
    EXPECT_EQ(pr.sink.bytes, std::string(80, 'a') + "\r\n\r\n");
}

TEST(ItemRules, TabTo) {
    ScreenRig rig;
    moveCursor(rig.con, 1, 65);
    tabTo(rig.con, 60);
    EXPECT_EQ(rig.con.screen.row, 2);
    EXPECT_EQ(rig.con.screen.column, 60);
    moveCursor(rig.con, 5, 10);
    tabTo(rig.con, 10);
    EXPECT_EQ(rig.con.screen.column, 10);
    tabTo(rig.con, 90);  // column 90 is column 10 of an 80-column line
    EXPECT_EQ(rig.con.screen.column, 10);

    PrinterRig pr;
    writeText(pr.printer, "abc");
    // After abc the column is 4, so two blanks lead to 6. After d it is 7, and column 2 takes a
    // new line and one blank.
    tabTo(pr.printer, 6);
    writeText(pr.printer, "d");
    tabTo(pr.printer, 2);
    EXPECT_EQ(pr.sink.bytes, "abc  d\r\n ");
}

TEST(ItemRules, TabOverTextBlanksItOnTheScreen) {
    ScreenRig rig;
    writeText(rig.con, "abcdefgh");
    moveCursor(rig.con, 1, 2);
    tabTo(rig.con, 5);
    EXPECT_EQ(screenRowTrimmed(rig.con.screen, 1), "a   efgh");
}

TEST(ItemRules, Fields) {
    static const std::string thirtyOne(31, 'n');
    struct Case {
        std::string tmpl;
        FieldItem item;
        std::string want;
    };
    // A number is set to the right; one too wide is written whole behind a %, and a minus sign
    // uses a place, so -10 overflows ##. The width of a text field counts both backslashes: with
    // nine blanks between them it is 11, which pads READING by four and cuts the longer text.
    const Case cases[] = {
        {"##.", 5, " 5."},
        {"##.", 37, "37."},
        {"##.", 100, "%100."},
        {"##.", 123, "%123."},
        {"####", 0, "   0"},
        {"####", 37, "  37"},
        {"####", -5, "  -5"},
        {"####", 32767, "%32767"},
        {"##", -10, "%-10"},
        {"###########.", 7, "          7."},
        {"\\         \\", std::string_view("READING"), "READING    "},
        {"\\         \\", std::string_view("ABCDEFGHIJKLMN"), "ABCDEFGHIJK"},
        {"\\      \\", std::string_view("RDG"), "RDG     "},
        {"\\                           \\", std::string_view(thirtyOne), std::string(29, 'n')},
    };
    for (const Case& c : cases) {
        PrinterRig pr;
        writeField(pr.printer, c.tmpl, c.item);
        EXPECT_EQ(pr.sink.bytes, c.want) << c.tmpl;
    }
}

TEST(ItemRules, FieldsIgnoreTheFitRule) {
    ScreenRig rig;
    moveCursor(rig.con, 1, 78);
    // The field is 11 wide and three places are left; REA fills them and the rest runs on, where a
    // text item would have started a new row.
    writeField(rig.con, "\\         \\", std::string_view("READING"));
    EXPECT_EQ(screenRowTrimmed(rig.con.screen, 1), std::string(77, ' ') + "REA");
    EXPECT_EQ(screenRowTrimmed(rig.con.screen, 2), "DING");
}

TEST(ItemRules, ArgumentChecks) {
    struct Case {
        const char* name;
        std::function<void(Console&)> call;
        int code;
    };
    const Case cases[] = {
        {"row 0", [](Console& c) { moveCursor(c, 0, 1); }, errc::illegalFunctionCall},
        {"row 26", [](Console& c) { moveCursor(c, 26, 1); }, errc::illegalFunctionCall},
        {"column 81", [](Console& c) { moveCursor(c, 1, 81); }, errc::illegalFunctionCall},
        {"foreground 32", [](Console& c) { setColours(c, 32, 0); }, errc::illegalFunctionCall},
        {"background 16", [](Console& c) { setColours(c, 6, 16); }, errc::illegalFunctionCall},
        {"width 60", [](Console& c) { setWidth(c, 60); }, errc::illegalFunctionCall},
        {"field of 25", [](Console& c) { writeField(c, std::string(25, '#'), 1); }, errc::illegalFunctionCall},
        {"number to a text field", [](Console& c) { writeField(c, "\\  \\", 5); }, errc::typeMismatch},
        {"text to a number field", [](Console& c) { writeField(c, "##", std::string_view("x")); }, errc::typeMismatch},
    };
    for (const Case& c : cases) {
        ScreenRig rig;
        try {
            c.call(rig.con);
            // Reached when the call returns: without it a missing check would pass unnoticed. An
            // exception of another type is not caught and fails the test.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const FatalError& e) {
            EXPECT_EQ(e.code, c.code) << c.name;
            EXPECT_GT(e.line, 0) << c.name;
        }
    }
}

TEST(ItemRules, BackgroundAbove7ShowsAsItsValueLess8) {
    ScreenRig rig;
    setColours(rig.con, 6, 9);
    EXPECT_EQ(rig.con.screen.background, 1);
}

TEST(ErrorMessages, KnownAndUnknownCodes) {
    for (const auto& [code, message] : knownErrorMessages) EXPECT_EQ(errorMessage(code), message) << code;
    for (int code : {0, 1, 52, 999}) EXPECT_EQ(errorMessage(code), "Unprintable error") << code;
}

}  // namespace
}  // namespace quendar
