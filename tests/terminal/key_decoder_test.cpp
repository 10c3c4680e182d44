// Key decoding: ncurses keypad codes and typed characters as PC keys.
#define _XOPEN_SOURCE_EXTENDED 1
// Has to stand before the curses header: it stops curses from defining macros with names such as
// move, clear and erase, which would break the C++ headers included after it.
#define NCURSES_NOMACROS 1
#include <ncursesw/curses.h>

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "terminal/key_decoder.h"

namespace quendar {

// Keys in failure messages as code and scan code.
void PrintTo(const Key& k, std::ostream* os) { *os << "Key{" << int(k.code) << ", " << int(k.scan) << "}"; }

namespace {

// Codes such as a terminal with the xterm Ctrl-modified keys would give.
ModifiedKeyCodes xtermLike() {
    // The six codes are examples, as ncurses hands out numbers for such keys at run time. They lie
    // above KEY_MAX (511), so none can be mistaken for a KEY_ constant, and they differ from one
    // another so that a mix-up between two keys fails a test.
    ModifiedKeyCodes m;
    m.ctrlLeft = 560;
    m.ctrlRight = 575;
    m.ctrlHome = 540;
    m.ctrlEnd = 535;
    m.ctrlPageUp = 565;
    m.ctrlPageDown = 555;
    return m;
}

struct KeyCodeCase {
    const char* name;
    int keyCode;
    // Two outcomes are kept apart: nullopt means that the input is no key press at all, while
    // extendedKey(scan::unassigned) means that a key was pressed which has no PC counterpart. The
    // second still counts as a key, for instance to end a wait for any key.
    std::optional<Key> expected;
};

TEST(KeyDecoder, KeypadCodes) {
    const ModifiedKeyCodes m = xtermLike();
    // ncurses numbers function keys in groups of twelve: KEY_F(1) to KEY_F(12) plain, 13 to 24
    // with Shift, 25 to 36 with Ctrl. Both ends of the shifted groups are checked because the PC
    // codes are not one run: Shift-F1 is 84, but Shift-F12 is 136 and not 84 + 11 = 95. The value
    // 100 lies below the range of key codes, so it gives nothing, whereas 600 lies in the range
    // and gives the unassigned key.
    const KeyCodeCase cases[] = {
        {"Enter on the keypad", KEY_ENTER, charKey(13)},
        {"Backspace", KEY_BACKSPACE, charKey(8)},
        {"Delete", KEY_DC, extendedKey(scan::del)},
        {"Insert", KEY_IC, extendedKey(scan::insert)},
        {"Left", KEY_LEFT, extendedKey(scan::left)},
        {"Right", KEY_RIGHT, extendedKey(scan::right)},
        {"Up", KEY_UP, extendedKey(scan::up)},
        {"Down", KEY_DOWN, extendedKey(scan::down)},
        {"Home", KEY_HOME, extendedKey(scan::home)},
        {"End", KEY_END, extendedKey(scan::end)},
        {"PgUp", KEY_PPAGE, extendedKey(scan::pageUp)},
        {"PgDn", KEY_NPAGE, extendedKey(scan::pageDown)},
        {"keypad Home", KEY_A1, extendedKey(scan::home)},
        {"keypad End", KEY_C1, extendedKey(scan::end)},
        {"Shift-Left", KEY_SLEFT, extendedKey(scan::left)},
        {"Shift-Delete", KEY_SDC, extendedKey(scan::del)},
        {"F1", KEY_F(1), extendedKey(scan::f1)},
        {"F2", KEY_F(2), extendedKey(scan::f2)},
        {"F10", KEY_F(10), extendedKey(scan::f10)},
        {"F11", KEY_F(11), extendedKey(scan::f11)},
        {"F12", KEY_F(12), extendedKey(scan::f12)},
        {"Shift-F1", KEY_F(13), extendedKey(84)},
        {"Shift-F12", KEY_F(24), extendedKey(136)},
        {"Ctrl-F1", KEY_F(25), extendedKey(94)},
        {"Ctrl-F12", KEY_F(36), extendedKey(138)},
        {"F37 has no PC key", KEY_F(37), extendedKey(scan::unassigned)},
        {"Shift-Tab", KEY_BTAB, extendedKey(15)},
        {"Ctrl-Left", 560, extendedKey(scan::ctrlLeft)},
        {"Ctrl-Right", 575, extendedKey(scan::ctrlRight)},
        {"Ctrl-Home", 540, extendedKey(scan::ctrlHome)},
        {"Ctrl-End", 535, extendedKey(scan::ctrlEnd)},
        {"Ctrl-PgUp", 565, extendedKey(scan::ctrlPageUp)},
        {"Ctrl-PgDn", 555, extendedKey(scan::ctrlPageDown)},
        {"resize", KEY_RESIZE, std::nullopt},
        {"mouse", KEY_MOUSE, std::nullopt},
        {"keypad centre", KEY_B2, extendedKey(scan::unassigned)},
        {"a key the description names but the program lacks", 600, extendedKey(scan::unassigned)},
        {"below the key codes", 100, std::nullopt},
    };
    for (const KeyCodeCase& c : cases) {
        EXPECT_EQ(decodeKeyCode(c.keyCode, m), c.expected) << c.name;
    }
}

TEST(KeyDecoder, AbsentModifiedKeysMatchNothing) {
    // Left at its defaults, as for a terminal that has none of the Ctrl-modified keys.
    const ModifiedKeyCodes none;
    // A lookup of -1 must not pair up with an entry for a key the terminal lacks. In the next
    // check 535, which is Ctrl-End in xtermLike, is just an unknown key.
    EXPECT_EQ(decodeKeyCode(-1, none), std::nullopt);
    EXPECT_EQ(decodeKeyCode(535, none), extendedKey(scan::unassigned));
    EXPECT_EQ(decodeKeyCode(KEY_LEFT, none), extendedKey(scan::left));
}

struct CharCase {
    const char* name;
    // A Unicode character, not a byte of the code page; the expected key carries the code page's
    // number for it.
    char32_t ch;
    std::optional<Key> expected;
};

TEST(KeyDecoder, TypedCharacters) {
    // The symbols that give no key have code page numbers which, as keys, already mean a control
    // key: the note is 13 there, so passing it on would press Enter. The C1 control U+009B is 155,
    // which would come out as the code page's cent sign if it were passed through unchanged. DEL
    // is turned into 8 because many terminals send 127 for Backspace.
    const CharCase cases[] = {
        {"letter", U'a', charKey('a')},
        {"blank", U' ', charKey(' ')},
        {"tilde", U'~', charKey('~')},
        {"Enter as CR", U'\r', charKey(13)},
        {"Ctrl-J (LF) is a key of its own, not Enter", U'\n', charKey(10)},
        {"Backspace as DEL", 127, charKey(8)},
        {"Backspace as Ctrl-H", 8, charKey(8)},
        {"Tab", U'\t', charKey(9)},
        {"Esc", 27, charKey(27)},
        {"Ctrl-C", 3, charKey(3)},
        {"Ctrl-E", 5, charKey(5)},
        {"Ctrl-N", 14, charKey(14)},
        {"Ctrl-R", 18, charKey(18)},
        {"Ctrl-Z", 26, charKey(26)},
        {"NUL is Ctrl-Space, a key without a character", 0, extendedKey(scan::unassigned)},
        {"e acute", U'é', charKey(130)},
        {"u umlaut", U'ü', charKey(129)},
        {"box corner", U'╔', charKey(201)},
        {"no-break space", U'\u00A0', charKey(255)},
        {"pound sign", U'£', charKey(156)},
        {"the smiley would be Ctrl-A", U'☺', std::nullopt},
        {"the note would be Enter", U'♪', std::nullopt},
        {"the left arrow would be Esc", U'←', std::nullopt},
        {"the house would be DEL", U'⌂', std::nullopt},
        {"euro sign is not in the code page", U'€', std::nullopt},
        {"C1 control", U'\u009B', std::nullopt},
        {"emoji", U'😀', std::nullopt},
        {"beyond Unicode", 0x110000, std::nullopt},
    };
    for (const CharCase& c : cases) {
        EXPECT_EQ(decodeCharacter(c.ch), c.expected) << c.name;
    }
}

// Inputs as ncurses hands them over: characters, and key codes for the
// sequences the terminal's description knows.
std::vector<KeyInput> chars(std::string_view text) {
    std::vector<KeyInput> inputs;
    // One input per byte, so this suits ASCII text only; a character beyond it has to be given as
    // a KeyInput of its own. The cast avoids sign extension.
    for (const char c : text) inputs.push_back(KeyInput{false, static_cast<unsigned char>(c)});
    return inputs;
}
// The left list is taken by value and extended, so a chain such as the twelve function keys below
// grows one list in the order written.
std::vector<KeyInput> operator+(std::vector<KeyInput> a, const std::vector<KeyInput>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// The flag is what tells key codes from characters, since their numbers overlap: KEY_LEFT is 260,
// which is also the character U+0104.
std::vector<KeyInput> code(int keyCode) { return {KeyInput{true, static_cast<std::uint32_t>(keyCode)}}; }

struct InputCase {
    const char* name;
    std::vector<KeyInput> inputs;
    // The whole list of keys in order, so a stray extra key fails a case as surely as a missing
    // one.
    std::vector<Key> expected;
};

// Every key press is one key: no byte of a sequence is typed.
TEST(KeyDecoder, EachKeyPressIsOneKey) {
    // Stands for any press that is recognised as one key but has no PC key to map to.
    const Key other = extendedKey(scan::unassigned);
    // A CSI sequence runs to its final byte, and typing goes on after it: in Esc [ 34 ~ a b the
    // tilde ends the sequence, leaving the unassigned key, a and b. Reports come in two forms with
    // the numbers in opposite order. In 27;5;99~ the modifier 5 (Ctrl) precedes the character 99
    // (c), giving 3; in 114;5u the character 114 (r) comes first, giving 18. A well-formed report
    // of a character outside the code page, such as 8364 (the euro sign), yields no key, while a
    // malformed report yields the unassigned one.
    const InputCase cases[] = {
        {"Esc alone", chars("\x1b"), {charKey(27)}},
        {"Esc then a known key", chars("\x1b") + code(KEY_LEFT), {other}},
        {"Esc with typing right behind it", chars("\x1bxy"), {charKey(27), charKey('x'), charKey('y')}},
        {"Esc with Enter right behind it", chars("\x1b\r"), {charKey(27), charKey(13)}},
        {"Ctrl-Up", chars("\x1b[1;5A"), {other}},
        {"Ctrl-Down", chars("\x1b[1;5B"), {other}},
        {"Alt-Up", chars("\x1b[1;3A"), {other}},
        {"Alt-Left", chars("\x1b[1;3D"), {other}},
        {"Shift-Ctrl-F5", chars("\x1b[15;6~"), {other}},
        {"unknown CSI", chars("\x1b[34~"), {other}},
        {"unknown CSI then typing", chars("\x1b[34~ab"), {other, charKey('a'), charKey('b')}},
        {"CSI cut short", chars("\x1b[3"), {other}},
        {"SS3 key", chars("\x1bOP"), {other}},
        {"Alt with a sequence", chars("\x1b\x1b[A"), {other}},
        {"Alt with a known key", chars("\x1b\x1b") + code(KEY_UP), {other}},
        {"Esc typed twice quickly", chars("\x1b\x1b"), {charKey(27), charKey(27)}},
        {"Ctrl-Space", chars(std::string_view("\0", 1)), {other}},
        {"keys around a sequence", chars("a\x1b[99zb"), {charKey('a'), other, charKey('b')}},
        {"F1 to F12 as key codes",
         code(KEY_F(1)) + code(KEY_F(2)) + code(KEY_F(3)) + code(KEY_F(4)) + code(KEY_F(5)) + code(KEY_F(6)) +
             code(KEY_F(7)) + code(KEY_F(8)) + code(KEY_F(9)) + code(KEY_F(10)) + code(KEY_F(11)) + code(KEY_F(12)),
         {extendedKey(scan::f1), extendedKey(scan::f2), extendedKey(scan::f3), extendedKey(scan::f4),
          extendedKey(scan::f5), extendedKey(scan::f6), extendedKey(scan::f7), extendedKey(scan::f8),
          extendedKey(scan::f9), extendedKey(scan::f10), extendedKey(scan::f11), extendedKey(scan::f12)}},
        {"a resize is no key", code(KEY_RESIZE) + chars("k"), {charKey('k')}},
        // Keys reported with their modifiers, once the terminal is asked to.
        {"Alt-a reported", chars("\x1b[27;3;97~"), {other}},
        {"Alt-a reported, then typing", chars("\x1b[27;3;97~bc"), {other, charKey('b'), charKey('c')}},
        {"Alt-a in the other form", chars("\x1b[97;3u"), {other}},
        {"Ctrl-C reported", chars("\x1b[27;5;99~"), {charKey(3)}},
        {"Ctrl-R in the other form", chars("\x1b[114;5u"), {charKey(18)}},
        {"Shift-a reported", chars("\x1b[27;2;65~"), {charKey('A')}},
        {"a character the code page lacks", chars("\x1b[27;2;8364~x"), {charKey('x')}},
        {"a report cut short", chars("\x1b[27;3;97"), {other}},
        {"a report with a missing number", chars("\x1b[27;;97~"), {other}},
        {"a report with too many numbers", chars("\x1b[27;3;97;1~"), {other}},
        {"a number too long to be a key", chars("\x1b[27;3;123456789~"), {other}},
    };
    for (const InputCase& c : cases) {
        // No arrival is passed, so Esc followed by plain characters is decoded as separate keys
        // here.
        EXPECT_EQ(decodeInputs(c.inputs, xtermLike()), c.expected) << c.name;
    }
}

// Inputs that came at once: an Esc and one character are Alt with it.
TEST(KeyDecoder, InputsThatCameAtOnce) {
    const Key other = extendedKey(scan::unassigned);
    // Alt is read only from an Esc followed by exactly one other character. With x and y behind it
    // the Esc is a key of its own, and so are both of two Escs. Sequences and known key codes
    // decode as they do without atOnce.
    const InputCase cases[] = {
        {"Alt with a letter", chars("\x1bx"), {other}},
        {"Alt with Enter", chars("\x1b\r"), {other}},
        {"Alt with a character of the code page", chars("\x1b") + std::vector<KeyInput>{{false, U'\u00e9'}}, {other}},
        {"Esc alone", chars("\x1b"), {charKey(27)}},
        {"Esc twice", chars("\x1b\x1b"), {charKey(27), charKey(27)}},
        {"Esc and more than one character is typing", chars("\x1bxy"), {charKey(27), charKey('x'), charKey('y')}},
        {"a character and then Esc", chars("x\x1b"), {charKey('x'), charKey(27)}},
        {"Esc with a known key", chars("\x1b") + code(KEY_LEFT), {other}},
        {"a sequence", chars("\x1b[1;3A"), {other}},
        {"plain typing", chars("ab"), {charKey('a'), charKey('b')}},
    };
    for (const InputCase& c : cases) {
        EXPECT_EQ(decodeInputs(c.inputs, xtermLike(), Arrival::atOnce), c.expected) << c.name;
    }
    // Typed over time, Esc and a letter stay two keys.
    EXPECT_EQ(decodeInputs(chars("\x1bx"), xtermLike()), (std::vector<Key>{charKey(27), charKey('x')}));
}

struct ReportedCase {
    const char* name;
    std::uint32_t character;
    // One more than the sum of the modifier bits: Shift 1, Alt 2, Ctrl 4, Meta 8, Caps Lock 64,
    // Num Lock 128. Ctrl-Shift is therefore 1 + 1 + 4 = 6. Zero stands for a report without a
    // modifier number and counts as no modifier.
    std::uint32_t modifiers;
    std::optional<Key> expected;
};

TEST(KeyDecoder, KeysReportedWithTheirModifiers) {
    // Alt or Meta leads here even when Ctrl is held too: 7 is 1 + 2 + 4, so Ctrl-Alt-c must not
    // come out as Ctrl-C.
    const Key other = extendedKey(scan::unassigned);
    // Ctrl keeps the low five bits of a letter or of a sign like [ or _: c is 99 and C is 67, and
    // both give 3; _ is 95 and gives 31. For @ that leaves 0, which is no character, so the key is
    // unassigned. With both locks on, 5 + 64 + 128 = 197; less one, that is 128 + 64 + 4, and once
    // the lock bits are ignored only Ctrl remains.
    const ReportedCase cases[] = {
        {"no modifier", 'a', 1, charKey('a')},
        {"no modifier number at all", 'a', 0, charKey('a')},
        {"Shift", 'A', 2, charKey('A')},
        {"Shift-Tab is the back tab", '\t', 2, extendedKey(15)},
        {"Shift-Enter is Enter", '\r', 2, charKey(13)},
        {"Esc", 27, 1, charKey(27)},
        {"Alt", 'x', 3, other},
        {"Alt-Shift", 'X', 4, other},
        {"Ctrl-Alt", 'c', 7, other},
        {"Meta", 'a', 9, other},
        {"Alt-Enter", '\r', 3, other},
        {"Ctrl-c", 'c', 5, charKey(3)},
        {"Ctrl-Shift-C", 'C', 6, charKey(3)},
        {"Ctrl-[ is Esc", '[', 5, charKey(27)},
        {"Ctrl-_", '_', 5, charKey(31)},
        {"Ctrl-Space has no character", ' ', 5, other},
        {"Ctrl-@ has no character", '@', 5, other},
        {"Ctrl-1 has no character", '1', 5, other},
        {"Ctrl-Enter has no character", '\r', 5, other},
        {"Caps Lock and Num Lock change nothing", 'c', 5 + 64 + 128, charKey(3)},
        {"a character the code page has", U'\u00e9', 1, charKey(130)},
        {"a character the code page lacks", U'\u20ac', 2, std::nullopt},
    };
    for (const ReportedCase& c : cases) {
        EXPECT_EQ(decodeReportedKey(c.character, c.modifiers), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace quendar
