// Turning what ncurses reads from the keyboard into PC keys: keypad key codes
// into extended keys with their scan codes, typed characters into character
// codes of code page 437. Pure functions, so that every case can be tested
// without a terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "io/terminal.h"

namespace quendar {

// The key codes ncurses assigns at run time to the Ctrl-modified keys, which
// have no fixed KEY_ constant; -1 where the terminal has no such key.
struct ModifiedKeyCodes {
    int ctrlLeft = -1;
    int ctrlRight = -1;
    int ctrlHome = -1;
    int ctrlEnd = -1;
    int ctrlPageUp = -1;
    int ctrlPageDown = -1;
};

// The PC key for a keypad key code (wget_wch's KEY_CODE_YES results): a key
// the program knows, or the unassigned key for any other key; nothing for
// codes that are no key press (mouse, resize).
std::optional<Key> decodeKeyCode(int keyCode, const ModifiedKeyCodes& modified);

// The PC key for a typed character: control characters as their codes (CR
// and LF both as Enter), DEL as Backspace, NUL (Ctrl-Space) as the
// unassigned key; characters above ASCII as their code page 437 codes
// 128-255, or nothing where the code page has no such character.
std::optional<Key> decodeCharacter(char32_t ch);

// The PC key for a key the terminal reports together with its modifiers,
// as the xterm family does once asked to ("Esc [ 27 ; m ; c ~", or
// "Esc [ c ; m u"): `character` is the key's character, `modifiers` 1 plus
// the bits Shift 1, Alt 2, Ctrl 4 and Meta 8 (and the lock bits 64 and 128,
// which change nothing). With Alt or Meta it is a key without a character
// code; Ctrl gives a letter's control character; Shift alone and no
// modifier give the character itself (Shift-Tab the back tab).
std::optional<Key> decodeReportedKey(std::uint32_t character, std::uint32_t modifiers);

// One input as ncurses delivers it: a typed character or a keypad key code.
struct KeyInput {
    bool keyCode = false;
    std::uint32_t value = 0;
};

// How inputs read together came: over time, as typed (or typed ahead while
// the program was busy), or all at once, as the terminal sends one key press.
enum class Arrival { overTime, atOnce };

// The keys of inputs read together, in typing order; every key press gives
// one key. An Esc right before "[" or "O", a keypad key or another such Esc
// begins a key sequence the terminal's description does not know (a
// modified cursor or function key, an Alt combination with one of them):
// the whole sequence (Esc [ parameters final byte, Esc O letter, Esc and a
// keypad key, Esc and a sequence) is one unassigned key, so that none of its
// characters is typed, unless it reports a key with its modifiers (see
// decodeReportedKey). Inputs that came at once and are just an Esc and one
// character are Alt with that character, as terminals send it: one key
// without a character code. Any other Esc is the Esc key, also when typing
// follows right behind it.
std::vector<Key> decodeInputs(const std::vector<KeyInput>& inputs, const ModifiedKeyCodes& modified,
                              Arrival arrival = Arrival::overTime);

}  // namespace quendar
