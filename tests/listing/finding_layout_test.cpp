// The wrapping of finding texts into line slots and the citation line.
#include "listing/finding_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quendar {
namespace {

constexpr int width = 70;

// A finding text as stored: blank-filled to 246 characters.
std::string stored(std::string text) {
    text.resize(findingTextWidth, ' ');
    return text;
}

// A stored text of 'y' with blanks at the given positions (1-based).
std::string blanksAt(const std::vector<int>& positions) {
    std::string text(findingTextWidth, 'y');
    for (int p : positions) text[static_cast<std::size_t>(p - 1)] = ' ';
    return text;
}

std::string citation(const std::string& tail) { return std::string(27, ' ') + tail; }

struct WrapCase {
    const char* name;
    std::string text;
    std::vector<std::string> shown;  // slots 1 to T - 1
    int textLines;                   // M
    int citationSlot;                // T
};

TEST(WrapFindingText, SlotsAndCitationSlot) {
    const std::string x64(64, 'x');
    const std::string y70(70, 'y');
    // 246 positions of "abcdefg " with no blank at the end: blanks at 8, 16, ...
    std::string full;
    while (full.size() < findingTextWidth) full += "abcdefg ";
    full.resize(findingTextWidth);

    const std::vector<WrapCase> cases = {
        {"short text: the citation follows on the next slot",
         stored("Reading scores rose."),
         {"Reading scores rose." + std::string(44, ' ')},
         4,
         2},
        {"three blanks from position 65: the rest is hidden", stored(x64 + "   hidden words"), {x64}, 4, 2},
        {"two blanks from position 65: the next line starts with one",
         stored(x64 + "  shown words"),
         {x64, " shown words" + std::string(58, ' ')},
         4,
         3},
        // The same at the end of the second window, 136 = 66 + W.
        {"three blanks from position 136: the rest is hidden",
         stored(x64 + " " + y70 + "   hidden words"),
         {x64, y70},
         4,
         3},
        {"two blanks from position 136: the next line starts with one",
         stored(x64 + " " + y70 + "  shown words"),
         {x64, y70, " shown words" + std::string(58, ' ')},
         4,
         4},
        {"246 characters without double blanks: citation in slot M + 1",
         full,
         {full.substr(0, 63), full.substr(64, 63), full.substr(128, 63), full.substr(192)},
         4,
         5},
        {"a text that begins with two blanks shows no text", stored("  Indented text."), {}, 4, 1},
        // No blank in a window: the line is cut before the window's last
        // position, which begins the next line; every character is shown.
        {"no blank anywhere",
         std::string(findingTextWidth, 'x'),
         {std::string(64, 'x'), std::string(70, 'x'), std::string(70, 'x'), std::string(42, 'x')},
         4,
         5},
        // Short and long lines in turn need seven lines: five are shown and
        // the citation takes the sixth slot.
        {"more than five lines before the citation",
         blanksAt({2, 72, 74, 144, 146, 216}),
         {"y", std::string(69, 'y'), "y", std::string(69, 'y'), "y"},
         7,
         6},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.name);
        const FindingLayout layout = wrapFindingText(c.text, width);
        EXPECT_EQ(layout.textLines, c.textLines);
        ASSERT_EQ(layout.citationSlot, c.citationSlot);
        for (int slot = 1; slot < layout.citationSlot; ++slot)
            EXPECT_EQ(layout.wrapLines[slot], c.shown[static_cast<std::size_t>(slot - 1)]) << "slot " << slot;
        for (int slot = layout.citationSlot; slot <= wrapSlots; ++slot) EXPECT_EQ(layout.wrapLines[slot], "");
    }
}

TEST(WrapFindingText, LinesNeverPassTheirWidths) {
    // The first line may hold 64 characters and every later one 70, with or
    // without blanks to break at; longer lines would spill on the printer.
    for (const std::string& text : {std::string(findingTextWidth, 'x'), blanksAt({65, 136, 207})}) {
        const FindingLayout layout = wrapFindingText(text, width);
        EXPECT_LE(layout.wrapLines[1].size(), 64u);
        for (int slot = 2; slot < layout.citationSlot; ++slot) EXPECT_LE(layout.wrapLines[slot].size(), 70u);
    }
}

struct CitationCase {
    const char* name;
    std::string id;
    unsigned char letter;
    std::optional<std::int16_t> year;
    std::string page;
    std::string expected;
};

TEST(CitationLine, Forms) {
    const std::vector<CitationCase> cases = {
        {"letter with year and page", "0123", 'B', 1979, "45   ", citation("(ID: 0123, REFERENCE B, 1979, Page 45)")},
        {"page of five blanks", "0123", 'B', 1979, "     ", citation("(ID: 0123, REFERENCE B, 1979)")},
        {"lower-case letter with a year", "0123", 'a', 1990, "7    ",
         citation("(ID: 0123, REFERENCE a, 1990, Page 7)")},
        {"leading blanks of the page stay", "0123", 'B', 1979, " 12  ",
         citation("(ID: 0123, REFERENCE B, 1979, Page  12)")},
        {"identifier shown as stored", " 7 x", 'C', 1981, "9-10 ",
         citation("(ID:  7 x, REFERENCE C, 1981, Page 9-10)")},
        {"a non-letter reference has four blanks for the year", "0123", '7', std::nullopt, "45   ",
         citation("(ID: 0123, REFERENCE 7,    , Page 45)")},
        {"a non-letter with a year still has four blanks", "0123", '#', 1979, "45   ",
         citation("(ID: 0123, REFERENCE #,    , Page 45)")},
        {"e has no year", "0123", 'e', std::nullopt, "45   ", citation("(ID: 0123, REFERENCE e,    , Page 45)")},
        {"z has no year", "0123", 'z', std::nullopt, "     ", citation("(ID: 0123, REFERENCE z,    )")},
        {"year 0 is a year", "0123", 'D', 0, "1    ", citation("(ID: 0123, REFERENCE D, 0, Page 1)")},
    };
    for (const CitationCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(citationLine(c.id, c.letter, c.year, c.page), c.expected);
    }
}

TEST(LayoutFinding, CitationTakesSlotT) {
    const FindingRecord record{"0123", 'B', "45   ", stored("Reading scores rose.")};
    const FindingLayout layout = layoutFinding(record, width, 1979);
    EXPECT_EQ(layout.citationSlot, 2);
    EXPECT_EQ(layout.wrapLines[2], citation("(ID: 0123, REFERENCE B, 1979, Page 45)"));

    const FindingLayout indented = layoutFinding({"0123", 'B', "45   ", stored("  Indented.")}, width, 1979);
    EXPECT_EQ(indented.citationSlot, 1);
    EXPECT_EQ(indented.wrapLines[1], citation("(ID: 0123, REFERENCE B, 1979, Page 45)"));
}

TEST(LayoutFinding, RecordOfZeroBytesSaysTheFindingIsMissing) {
    const FindingRecord zero{std::string(4, '\0'), 0, std::string(5, '\0'), std::string(246, '\0')};
    ASSERT_TRUE(isMissingRecord(zero));
    const FindingLayout layout = layoutFinding(zero, width, std::nullopt);
    EXPECT_EQ(layout.citationSlot, 2);
    EXPECT_EQ(layout.wrapLines[1], missingFindingText);
    EXPECT_EQ(layout.wrapLines[2], citation("(ID:     , REFERENCE  ,    )"));
}

TEST(LayoutFinding, ZeroBytesOfAShortRecordShowAsBlanks) {
    // A last record cut short by the end of the file: text, then zero bytes.
    std::string text = "Cut short by the end of the file.";
    text.resize(findingTextWidth, '\0');
    const FindingRecord cut{"0099", 'C', std::string("3") + std::string(4, '\0'), text};
    EXPECT_FALSE(isMissingRecord(cut));
    const FindingLayout layout = layoutFinding(cut, width, 1981);
    EXPECT_EQ(layout.citationSlot, 2);
    EXPECT_EQ(layout.wrapLines[1], "Cut short by the end of the file." + std::string(31, ' '));
    EXPECT_EQ(layout.wrapLines[2], citation("(ID: 0099, REFERENCE C, 1981, Page 3)"));
    for (int slot = 1; slot <= wrapSlots; ++slot)
        EXPECT_EQ(layout.wrapLines[slot].find('\0'), std::string::npos) << "slot " << slot;
}

}  // namespace
}  // namespace quendar
