// What the program needs of a terminal: present the screen model, deliver
// keys in PC terms, sound the bell and the error beep, and give the terminal
// back. The ncurses backend serves real use; the headless one serves tests.
#pragma once

#include <cstdint>
#include <optional>

#include "io/clock.h"
#include "io/screen.h"

namespace quendar {

// A key in PC terms: a character code, or code 0 with a scan code for keys
// that have no character (arrows, function keys and the like).
struct Key {
    std::uint8_t code = 0;
    std::uint8_t scan = 0;
    bool operator==(const Key&) const = default;
};

// Scan codes of the keys without a character code.
namespace scan {
constexpr std::uint8_t f1 = 59, f2 = 60, f3 = 61, f4 = 62, f5 = 63, f6 = 64, f7 = 65, f8 = 66, f9 = 67, f10 = 68,
                       f11 = 133, f12 = 134;
constexpr std::uint8_t home = 71, up = 72, pageUp = 73, left = 75, right = 77, end = 79, down = 80, pageDown = 81,
                       insert = 82, del = 83;
constexpr std::uint8_t ctrlLeft = 115, ctrlRight = 116, ctrlEnd = 117, ctrlPageDown = 118, ctrlHome = 119,
                       ctrlPageUp = 132;
// Any other key without a character code (Alt combinations, other modified
// cursor and function keys, sequences the terminal description lacks): one
// key the program has no use for.
constexpr std::uint8_t unassigned = 255;
}  // namespace scan

constexpr Key charKey(std::uint8_t c) { return Key{c, 0}; }
constexpr Key extendedKey(std::uint8_t s) { return Key{0, s}; }

struct Terminal {
    virtual ~Terminal() = default;
    // Shows the model as it is now (only what changed needs sending), and
    // sounds the bells and beeps counted in it since the last call.
    virtual void present(const Screen& screen) = 0;
    // Takes the first typed-ahead key, if one is waiting; never blocks.
    virtual std::optional<Key> takeKey() = 0;
    // Blocks until a key is waiting or `deadline` has passed, using no CPU
    // meanwhile. TimePoint::max() waits for ever.
    virtual void waitForKey(Clock::TimePoint deadline) = 0;
    // Takes an interrupt that came from outside the keyboard, if one is
    // pending: it counts as a Ctrl-Break pressed ahead of the typed keys.
    virtual bool takeBreak() = 0;
    // The signal of a request from outside to stop the program, 0 when none.
    // It stays set: the program ends on it.
    virtual int stopRequest() = 0;
    // Gives the terminal back (cooked mode, cursor shown, colours reset),
    // leaving the last screen visible. Safe to call more than once.
    virtual void restore() = 0;
};

}  // namespace quendar
