// Turning what ncurses reads from the keyboard into PC keys: keypad key codes
// into extended keys with their scan codes, typed characters into character
// codes of code page 437. Pure functions, so that every case can be tested
// without a terminal.
#pragma once

#include <optional>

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

// The PC key for a keypad key code (wget_wch's KEY_CODE_YES results); nothing
// for codes the program has no key for (mouse, resize, unknown keys).
std::optional<Key> decodeKeyCode(int keyCode, const ModifiedKeyCodes& modified);

// The PC key for a typed character: control characters as their codes (CR
// and LF both as Enter), DEL as Backspace; characters above ASCII as
// their code page 437 codes 128-255, or nothing where the code page has no
// such character.
std::optional<Key> decodeCharacter(char32_t ch);

}  // namespace quendar
