// The real terminal: the screen model presented through ncursesw at the top
// left of a UTF-8 terminal, keys decoded into PC keys, the signals of a
// terminal program (interrupt, stop requests, resize, job control, crashes)
// turned into flags the program acts on at safe points.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <utility>

#include "io/clock.h"
#include "terminal/key_decoder.h"
#include "io/terminal.h"

namespace quendar {

// How one cell attribute is drawn: curses attributes and a colour pair, and
// the pair's curses colours (-1 on a terminal without colours).
struct CellStyle {
    unsigned attrs = 0;
    short pair = 0;
    short foreground = -1;
    short background = -1;
};

// The PC colours (foreground 0-7, background 0-7) the program writes in
// nearly everywhere: the terminal makes them its own default, so that the
// screen is not switched to them and back at every update.
struct DefaultColours {
    int foreground;
    int background;
};

struct NcursesTerminal final : Terminal {
    // Takes the terminal on standard input and output; throws
    // std::runtime_error when there is none that curses can drive.
    NcursesTerminal(Clock& clock, DefaultColours colours);
    // Gives the terminal back if restore() has not run yet.
    ~NcursesTerminal() override;
    NcursesTerminal(const NcursesTerminal&) = delete;
    NcursesTerminal& operator=(const NcursesTerminal&) = delete;

    void present(const Screen& screen) override;
    std::optional<Key> takeKey() override;
    void waitForKey(Clock::TimePoint deadline) override;
    void restore() override;
    bool takeBreak() override;
    int stopRequest() override;

    Clock& clock;
    DefaultColours defaultColours;
    // The model as last presented; what the terminal shows unless the
    // window is too small.
    Screen shown;
    bool haveShown = false;
    // Set when the terminal's contents can no longer be trusted (resize,
    // return from a stop): the next drawing repaints everything.
    bool fullRedraw = true;
    bool tooSmall = false;
    bool restored = false;
    bool usesAlternateScreen = false;
    unsigned bellsSounded = 0;
    unsigned errorBeepsSounded = 0;
    // Keys already read from ncurses, in typing order.
    std::deque<Key> keys;
    // Bytes typed before the program took the terminal and not yet read:
    // the line discipline received them in the modes found, which made a
    // line feed of Enter, so a line feed among them is Enter. Afterwards a
    // line feed is Ctrl-J. Counted down as keys are read (a key sequence as
    // three bytes, near enough: only Enter among them needs telling apart).
    int typedAheadBytes = 0;
    ModifiedKeyCodes modifiedKeys;
    // Whether our own key sequences are bound yet (before the first read).
    bool keysBound = false;
    // Whether the terminal takes the request to report keys with their
    // modifiers, and whether it has been asked (right after the first screen).
    bool canReportModifiers = false;
    bool reportsModifiers = false;
    // The wide character drawn for each screen code.
    std::array<wchar_t, 256> glyphs{};
    // The style of each attribute byte, made when first needed.
    std::array<CellStyle, 256> styles{};
    std::array<bool, 256> styleMade{};
    std::map<std::pair<int, int>, short> colourPairs;
    short nextPair = 1;
};

}  // namespace quendar
