// Key decoding tables: keypad key codes and typed characters to PC keys.
#include "terminal/key_decoder.h"

#include <array>
#include <utility>

#include "io/cp437.h"

// Last, for its KEY_ constants: the header's macros stay out of the rest.
#define _XOPEN_SOURCE_EXTENDED 1
#include <ncursesw/curses.h>

namespace quendar {

namespace {

// Keypad keys with a fixed ncurses code. The shifted forms of the cursor
// keys give the plain key, as on the PC keyboard; the keypad corners are
// Home, PgUp, End and PgDn.
constexpr std::array<std::pair<int, Key>, 24> fixedKeys{{
    {KEY_ENTER, charKey(13)},
    {KEY_BACKSPACE, charKey(8)},
    {KEY_DC, extendedKey(scan::del)},
    {KEY_SDC, extendedKey(scan::del)},
    {KEY_IC, extendedKey(scan::insert)},
    {KEY_SIC, extendedKey(scan::insert)},
    {KEY_LEFT, extendedKey(scan::left)},
    {KEY_SLEFT, extendedKey(scan::left)},
    {KEY_RIGHT, extendedKey(scan::right)},
    {KEY_SRIGHT, extendedKey(scan::right)},
    {KEY_UP, extendedKey(scan::up)},
    {KEY_SR, extendedKey(scan::up)},
    {KEY_DOWN, extendedKey(scan::down)},
    {KEY_SF, extendedKey(scan::down)},
    {KEY_HOME, extendedKey(scan::home)},
    {KEY_SHOME, extendedKey(scan::home)},
    {KEY_A1, extendedKey(scan::home)},
    {KEY_END, extendedKey(scan::end)},
    {KEY_SEND, extendedKey(scan::end)},
    {KEY_C1, extendedKey(scan::end)},
    {KEY_PPAGE, extendedKey(scan::pageUp)},
    {KEY_A3, extendedKey(scan::pageUp)},
    {KEY_NPAGE, extendedKey(scan::pageDown)},
    {KEY_C3, extendedKey(scan::pageDown)},
}};

// Scan codes of F1-F12: plain, with Shift (ncurses F13-F24) and with Ctrl
// (ncurses F25-F36).
constexpr std::array<std::uint8_t, 12> plainF{59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 133, 134};
constexpr std::array<std::uint8_t, 12> shiftF{84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 135, 136};
constexpr std::array<std::uint8_t, 12> ctrlF{94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 137, 138};

// Shift-Tab, the PC's back tab.
constexpr std::uint8_t backTabScan = 15;

}  // namespace

std::optional<Key> decodeKeyCode(int keyCode, const ModifiedKeyCodes& modified) {
    for (const auto& [code, key] : fixedKeys)
        if (code == keyCode) return key;
    if (keyCode >= KEY_F(1) && keyCode <= KEY_F(36)) {
        const int n = keyCode - KEY_F(1);
        if (n < 12) return extendedKey(plainF[n]);
        if (n < 24) return extendedKey(shiftF[n - 12]);
        return extendedKey(ctrlF[n - 24]);
    }
    if (keyCode == KEY_BTAB) return extendedKey(backTabScan);
    // Codes of -1 are never delivered, so an absent key matches nothing.
    const std::array<std::pair<int, std::uint8_t>, 6> ctrlKeys{{
        {modified.ctrlLeft, scan::ctrlLeft},
        {modified.ctrlRight, scan::ctrlRight},
        {modified.ctrlHome, scan::ctrlHome},
        {modified.ctrlEnd, scan::ctrlEnd},
        {modified.ctrlPageUp, scan::ctrlPageUp},
        {modified.ctrlPageDown, scan::ctrlPageDown},
    }};
    for (const auto& [code, s] : ctrlKeys)
        if (code >= 0 && code == keyCode) return extendedKey(s);
    // Only codes from KEY_MIN on are keys; resizes and mouse events are not
    // key presses.
    if (keyCode < KEY_MIN || keyCode == KEY_RESIZE || keyCode == KEY_MOUSE) return std::nullopt;
    return extendedKey(scan::unassigned);
}

std::optional<Key> decodeCharacter(char32_t ch) {
    // NUL is Ctrl-Space (or Ctrl-@): a key without a character code.
    if (ch == 0) return extendedKey(scan::unassigned);
    // Enter comes as CR; LF is Ctrl-J, a key of its own that the line entry
    // refuses. (An Enter typed before the program took the terminal, which
    // the line discipline made LF, is told apart where the keys are read.)
    // The Backspace key sends DEL.
    if (ch == 127) return charKey(8);
    if (ch < 127) return charKey(static_cast<std::uint8_t>(ch));
    // Only the code page's upper half is taken from the keyboard: its
    // pictures for codes 1-31 would otherwise type Enter, Esc and the like.
    const std::optional<std::uint8_t> code = cp437FromUnicode(ch);
    if (code && *code >= 128) return charKey(*code);
    return std::nullopt;
}

std::optional<Key> decodeReportedKey(std::uint32_t character, std::uint32_t modifiers) {
    constexpr std::uint32_t shift = 1, ctrl = 4, locks = 64 | 128;
    const std::uint32_t held = (modifiers > 0 ? modifiers - 1 : 0) & ~locks;
    // Alt, Meta and the rarer ones: the PC gives such keys no character.
    if ((held & ~(shift | ctrl)) != 0) return extendedKey(scan::unassigned);
    if ((held & ctrl) != 0) {
        // Ctrl-A to Ctrl-Z and Ctrl-[ to Ctrl-_ have their control codes;
        // Ctrl-@ (Ctrl-Space) and Ctrl with anything else have none.
        const std::uint32_t upper = character >= 'a' && character <= 'z' ? character - 32 : character;
        if (upper > '@' && upper <= '_') return charKey(static_cast<std::uint8_t>(upper & 0x1F));
        return extendedKey(scan::unassigned);
    }
    if ((held & shift) != 0 && character == '\t') return extendedKey(backTabScan);
    return decodeCharacter(character);
}

namespace {

constexpr std::uint32_t escape = 27;

bool isCharacter(const KeyInput& in, std::uint32_t low, std::uint32_t high) {
    return !in.keyCode && in.value >= low && in.value <= high;
}

// Whether the input at `at` opens a key sequence after an Esc: a keypad key
// code, "[" or "O", or another Esc that does.
bool opensSequence(const std::vector<KeyInput>& inputs, std::size_t at) {
    if (at >= inputs.size()) return false;
    const KeyInput& in = inputs[at];
    if (in.keyCode) return true;
    if (in.value == '[' || in.value == 'O') return true;
    return in.value == escape && opensSequence(inputs, at + 1);
}

// How many inputs from `at` on, an Esc, make one key: 1 for the Esc key.
std::size_t sequenceLength(const std::vector<KeyInput>& inputs, std::size_t at) {
    std::size_t next = at + 1;
    if (!opensSequence(inputs, next)) return 1;
    const KeyInput& first = inputs[next];
    if (first.keyCode) return 2;                                         // Alt with a keypad key
    if (first.value == escape) return 1 + sequenceLength(inputs, next);  // Alt with a sequence
    ++next;
    if (first.value == '[') {
        // Parameter and intermediate bytes, then the final byte.
        while (next < inputs.size() && isCharacter(inputs[next], 0x20, 0x3F)) ++next;
        if (next < inputs.size() && isCharacter(inputs[next], 0x40, 0x7E)) ++next;
    } else if (next < inputs.size() && isCharacter(inputs[next], 0x20, 0x7E)) {
        ++next;  // Esc O and one letter
    }
    return next - at;
}

// The numbers of a sequence's parameter bytes "n;n;n", or nothing when they
// are not just that.
std::optional<std::vector<std::uint32_t>> numbers(const std::vector<KeyInput>& inputs, std::size_t from,
                                                  std::size_t to) {
    std::vector<std::uint32_t> result{0};
    std::size_t digits = 0;
    for (std::size_t i = from; i < to; ++i) {
        const std::uint32_t c = inputs[i].value;
        if (c == ';') {
            if (digits == 0) return std::nullopt;
            result.push_back(0);
            digits = 0;
        } else if (c >= '0' && c <= '9' && digits < 7) {
            result.back() = result.back() * 10 + (c - '0');
            ++digits;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0) return std::nullopt;
    return result;
}

// Whether the whole Esc [ sequence of `length` inputs from `at` reports a
// key with its modifiers; if so, `key` is that key (nothing for a character
// the code page lacks).
bool readReport(const std::vector<KeyInput>& inputs, std::size_t at, std::size_t length, std::optional<Key>& key) {
    if (length < 4 || inputs[at + 1].keyCode || inputs[at + 1].value != '[') return false;
    const std::size_t last = at + length - 1;
    const std::optional<std::vector<std::uint32_t>> n = numbers(inputs, at + 2, last);
    if (!n || inputs[last].keyCode) return false;
    const std::uint32_t final = inputs[last].value;
    if (final == '~' && n->size() == 3 && (*n)[0] == 27) {
        key = decodeReportedKey((*n)[2], (*n)[1]);
        return true;
    }
    if (final == 'u' && n->size() <= 2) {
        key = decodeReportedKey((*n)[0], n->size() == 2 ? (*n)[1] : 1);
        return true;
    }
    return false;
}

}  // namespace

std::vector<Key> decodeInputs(const std::vector<KeyInput>& inputs, const ModifiedKeyCodes& modified, Arrival arrival) {
    // Alt with a character: the terminal sends Esc and the character as one.
    if (arrival == Arrival::atOnce && inputs.size() == 2 && !inputs[0].keyCode && inputs[0].value == escape &&
        !inputs[1].keyCode && inputs[1].value != escape)
        return {extendedKey(scan::unassigned)};
    std::vector<Key> keys;
    for (std::size_t i = 0; i < inputs.size();) {
        const KeyInput& in = inputs[i];
        if (!in.keyCode && in.value == escape) {
            const std::size_t n = sequenceLength(inputs, i);
            std::optional<Key> reported;
            if (n == 1) {
                keys.push_back(charKey(27));
            } else if (readReport(inputs, i, n, reported)) {
                if (reported) keys.push_back(*reported);
            } else {
                keys.push_back(extendedKey(scan::unassigned));
            }
            i += n;
            continue;
        }
        const std::optional<Key> key =
            in.keyCode ? decodeKeyCode(static_cast<int>(in.value), modified) : decodeCharacter(in.value);
        if (key) keys.push_back(*key);
        ++i;
    }
    return keys;
}

}  // namespace quendar
