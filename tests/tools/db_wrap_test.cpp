// The tool's copy of the listing's wrapping: which texts it flags as cut or
// hidden, and that it lays texts out as the listing does.
#include <gtest/gtest.h>

#include <random>

#include "finding_wrap.h"
#include "listing/finding_layout.h"

namespace quendar::db {
namespace {

std::string repeatWord(const std::string& word, std::size_t length) {
    // The sum counts a blank even for the first word, so the text never exceeds the length but may
    // fall short: "abcd" with 200 gives 40 words and 199 characters.
    std::string text;
    while (text.size() + word.size() + 1 <= length) text += (text.empty() ? "" : " ") + word;
    return text;
}

TEST(FindingWrap, PlainTextWrapsWholeWithTheCitationRightAfterIt) {
    const std::string text = repeatWord("abcd", 200);
    const WrappedText w = wrapFindingText(text);
    EXPECT_LE(w.lines[0].text.size(), 64u);
    EXPECT_EQ(w.citationSlot, 4);  // 3 lines of text (64 + 69 + 64), then the blank fill
    EXPECT_TRUE(wrapProblems(text).empty());
}

TEST(FindingWrap, FlagsTheWaysTheListingLosesText) {
    struct Case {
        std::string name;
        std::string text;
        std::string expected;  // a part of the one message expected
    };
    // The blanks take positions 65 to 67, so the rest begins at 68, the position expected in the
    // message.
    std::string threeBlanks = std::string(64, 'x') + "   rest of the text";  // first blank at position 65
    std::string twoBlanks = std::string(64, 'x') + "  rest of the text";
    std::string longWord = std::string(70, 'y') + " end";
    std::string manyLines;
    // Two of these words with a blank take 79 characters, too many for one line, so each of the
    // six gets its own.
    for (int i = 0; i < 6; ++i) manyLines += (i ? " " : "") + std::string(39, 'a' + i);
    const std::vector<Case> cases = {
        {"three blanks at a window's end hide the rest", threeBlanks, "hides the text from position 68"},
        {"a word longer than the first window is cut", longWord, "no blank among positions 1 to 65"},
        {"six lines do not fit in five slots", manyLines, "wraps into 6 lines"},
        {"leading blanks hide the whole text", "  hidden text", "hides the text from position 3"},
    };
    for (const Case& c : cases) {
        const auto problems = wrapProblems(c.text);
        ASSERT_FALSE(problems.empty()) << c.name;
        EXPECT_NE(problems.front().find(c.expected), std::string::npos) << c.name << ": " << problems.front();
    }
    EXPECT_TRUE(wrapProblems(twoBlanks).empty()) << "two blanks only make the next line begin with one";
    // The only blank in the first window is at position 65, its last, and that is enough to break
    // there. The text is 64 + 1 + 175 = 240 characters long.
    EXPECT_TRUE(wrapProblems(std::string(64, 'x') + " " + repeatWord("abcdefg", 181)).empty());
}

// Wherever no window lacks a blank, the tool and the listing agree slot by slot.
TEST(FindingWrap, AgreesWithTheListingsLayout) {
    std::mt19937 rng(7);
    for (int n = 0; n < 2000; ++n) {
        std::string text;
        const std::size_t length = 1 + rng() % 246;
        while (text.size() < length) text += (rng() % 4 == 0) ? ' ' : static_cast<char>('a' + rng() % 26);
        const WrappedText mine = wrapFindingText(text);
        if (!mine.cutWindows.empty()) continue;
        std::string filled = text;
        filled.resize(246, ' ');
        const FindingLayout theirs = quendar::wrapFindingText(filled, 70);
        ASSERT_EQ(mine.citationSlot, theirs.citationSlot) << text;
        for (int slot = 1; slot < std::min(mine.citationSlot, 7); ++slot)
            ASSERT_EQ(mine.lines[static_cast<std::size_t>(slot - 1)].text, theirs.wrapLines[static_cast<std::size_t>(slot)])
                << text;
    }
}

}  // namespace
}  // namespace quendar::db
