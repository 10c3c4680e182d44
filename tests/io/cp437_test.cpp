// The code page 437 table: known glyphs, the way back, and that the table is
// a one-to-one map of the 256 codes.
#include <gtest/gtest.h>

#include <set>

#include "io/cp437.h"

namespace quendar {
namespace {

struct GlyphCase {
    // The code is an int so that a failure message prints its number; a std::uint8_t would be
    // streamed as a character.
    int code;
    char32_t glyph;
};

TEST(Cp437, KnownGlyphs) {
    const GlyphCase cases[] = {
        {0, U' '},   {1, U'☺'},        {2, U'☻'},   {7, U'•'},   {8, U'◘'},   {13, U'♪'},  {16, U'►'},  {24, U'↑'},
        {27, U'←'},  {31, U'▼'},       {32, U' '},  {65, U'A'},  {126, U'~'}, {127, U'⌂'}, {128, U'Ç'}, {129, U'ü'},
        {154, U'Ü'}, {158, U'₧'},      {159, U'ƒ'}, {168, U'¿'}, {169, U'⌐'}, {176, U'░'}, {179, U'│'}, {186, U'║'},
        {191, U'┐'}, {192, U'└'},      {196, U'─'}, {197, U'┼'}, {201, U'╔'}, {205, U'═'}, {206, U'╬'}, {217, U'┘'},
        {218, U'┌'}, {219, U'█'},      {223, U'▀'}, {224, U'α'}, {225, U'ß'}, {227, U'π'}, {230, U'µ'}, {234, U'Ω'},
        {236, U'∞'}, {240, U'≡'},      {241, U'±'}, {248, U'°'}, {249, U'∙'}, {250, U'·'}, {251, U'√'}, {253, U'²'},
        {254, U'■'}, {255, U'\u00A0'},
    };
    for (const GlyphCase& c : cases) {
        EXPECT_EQ(cp437ToUnicode(static_cast<std::uint8_t>(c.code)), c.glyph) << "code " << c.code;
    }
}

TEST(Cp437, AsciiIsItself) {
    // The loop stops before 127, which is ASCII's delete character but has the glyph ⌂ in this
    // table.
    for (int code = 32; code < 127; ++code) {
        EXPECT_EQ(cp437ToUnicode(static_cast<std::uint8_t>(code)), static_cast<char32_t>(code));
        EXPECT_EQ(cp437FromUnicode(static_cast<char32_t>(code)), std::optional<std::uint8_t>(code));
    }
}

TEST(Cp437, EveryCodeHasItsOwnGlyphAndComesBack) {
    std::set<char32_t> seen;
    // Code 0 is left out: it shows as a space, as code 32 does, so its glyph would repeat here,
    // and one character cannot come back as two codes.
    for (int code = 1; code < 256; ++code) {
        const char32_t glyph = cp437ToUnicode(static_cast<std::uint8_t>(code));
        EXPECT_TRUE(seen.insert(glyph).second) << "glyph of code " << code << " repeats";
        EXPECT_EQ(cp437FromUnicode(glyph), std::optional<std::uint8_t>(code)) << "code " << code;
    }
}

TEST(Cp437, CharactersOutsideTheCodePageHaveNoCode) {
    // U+0080 and U+009B have values that fit in a byte, yet a character's value is not its code:
    // code 128 is Ç. Tab and zero are refused in the same way, since the table gives glyphs to
    // their codes. 0x110000 is one past the last Unicode character.
    const char32_t cases[] = {U'€', U'ã', U'©', U'\u0080', U'\u009B', U'œ', U'😀', U'\t', U'\0', 0x110000};
    for (char32_t ch : cases) {
        EXPECT_EQ(cp437FromUnicode(ch), std::nullopt) << "U+" << std::hex << static_cast<unsigned>(ch);
    }
}

}  // namespace
}  // namespace quendar
