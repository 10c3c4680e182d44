// The code page 437 table and its reverse lookup.
#include "io/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quendar {

namespace {

// Codes 0-31: a blank for 0, then the pictures the PC shows for the control codes.
constexpr char32_t lowGlyphs[32] = {
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
};

// Codes 128-255, sixteen to a line.
constexpr char32_t highGlyphs[128] = {
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};

constexpr char32_t house = U'⌂';  // code 127

// The reverse of the table for codes 1-31, 127 and 128-255, sorted by
// character for a binary search. ASCII is handled before the search.
using ReverseEntry = std::pair<char32_t, std::uint8_t>;
// 160 entries, which must equal what buildReverse fills in: more would write past the array, fewer
// would leave zero entries that sort to the front.
constexpr std::size_t reverseSize = 31 + 1 + 128;

std::array<ReverseEntry, reverseSize> buildReverse() {
    std::array<ReverseEntry, reverseSize> table{};
    std::size_t n = 0;
    for (int code = 1; code < 32; ++code) table[n++] = {lowGlyphs[code], static_cast<std::uint8_t>(code)};
    table[n++] = {house, 127};
    for (int code = 128; code < 256; ++code) table[n++] = {highGlyphs[code - 128], static_cast<std::uint8_t>(code)};
    std::sort(table.begin(), table.end());
    return table;
}

// Built and sorted at the first call, then shared by later ones; the reference stays good until
// the program exits.
const std::array<ReverseEntry, reverseSize>& reverseTable() {
    static const std::array<ReverseEntry, reverseSize> table = buildReverse();
    return table;
}

}  // namespace

// Each test relies on those before it, so the last line sees only 128 to 255 and its index stays
// within 0 to 127. Code 130 reads highGlyphs[2], 'é'.
char32_t cp437ToUnicode(std::uint8_t code) {
    if (code < 32) return lowGlyphs[code];
    if (code < 127) return static_cast<char32_t>(code);
    if (code == 127) return house;
    return highGlyphs[code - 128];
}

std::optional<std::uint8_t> cp437FromUnicode(char32_t ch) {
    if (ch >= 32 && ch < 127) return static_cast<std::uint8_t>(ch);
    const auto& table = reverseTable();
    const auto end = table.end();
    const auto it =
        std::lower_bound(table.begin(), end, ch, [](const ReverseEntry& e, char32_t c) { return e.first < c; });
    if (it == end || it->first != ch) return std::nullopt;
    return it->second;
}

}  // namespace quendar
