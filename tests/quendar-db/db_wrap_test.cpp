// Which texts the tool flags as cut or hidden by the listing's wrapping.
#include <gtest/gtest.h>

#include "quendar-db/finding_wrap.h"
#include "listing/finding_layout.h"

namespace quendar::db {
namespace {

// Gives whole words with single blanks between them, at most length characters. The blank is
// counted for the first word too. With "abcd" and 200 it stops at 40 words, which are 199
// characters.
std::string repeatWord(const std::string& word, std::size_t length) {
    std::string text;
    while (text.size() + word.size() + 1 <= length) text += (text.empty() ? "" : " ") + word;
    return text;
}

TEST(FindingWrap, PlainTextHasNoProblems) { EXPECT_TRUE(wrapProblems(repeatWord("abcd", 200)).empty()); }

TEST(FindingWrap, FlagsTheWaysTheListingLosesText) {
    struct Case {
        std::string name;
        std::string text;
        std::string expected;  // a part of the one message expected
    };
    // The blanks take positions 65 to 67, so the hidden rest begins at 68, the position the
    // message must name.
    std::string threeBlanks = std::string(64, 'x') + "   rest of the text";  // first blank at position 65
    std::string twoBlanks = std::string(64, 'x') + "  rest of the text";
    std::string longWord = std::string(70, 'y') + " end";
    std::string manyLines;
    // Six words of 39 letters. Two of them with a blank take 79 characters, too many for one line,
    // so each word needs its own.
    for (int i = 0; i < 6; ++i) manyLines += (i ? " " : "") + std::string(39, 'a' + i);
    const std::vector<Case> cases = {
        {"three blanks at a window's end hide the rest", threeBlanks, "hides the text from position 68"},
        {"a word longer than the first window is cut", longWord, "no blank among positions 1 to 65"},
        {"six lines do not fit in five slots", manyLines, "wraps into 6 lines"},
        {"leading blanks hide the whole text", "  hidden text", "hides the text from position 3"},
    };
    for (const Case& c : cases) {
        // The first problem reported is the one compared with the expected part.
        const auto problems = wrapProblems(c.text);
        ASSERT_FALSE(problems.empty()) << c.name;
        EXPECT_NE(problems.front().find(c.expected), std::string::npos) << c.name << ": " << problems.front();
    }
    EXPECT_TRUE(wrapProblems(twoBlanks).empty()) << "two blanks only make the next line begin with one";
    // The first line ends exactly at the blank in position 65, and the rest wraps without loss.
    EXPECT_TRUE(wrapProblems(std::string(64, 'x') + " " + repeatWord("abcdefg", 181)).empty());
}

}  // namespace
}  // namespace quendar::db
