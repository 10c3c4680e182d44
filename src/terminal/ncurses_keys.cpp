// The ncursesw terminal's key side: the key sequences bound at the first
// read, reading what ncurses gives and decoding it into PC keys, and the
// wait for a key, a Ctrl-Break or a stop request that takes no CPU.
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <vector>

#include "io/fatal.h"
#include "terminal/interrupt.h"
#include "terminal/ncurses_shared.h"
#include "terminal/ncurses_terminal.h"
#include "terminal/terminal_signals.h"

// Last, and without its short-name macros (clear, erase, move, timeout),
// which would rewrite ordinary member calls.
#define _XOPEN_SOURCE_EXTENDED 1
#define NCURSES_NOMACROS 1
#include <ncursesw/curses.h>

namespace quendar {

bool ncurses::knowsModifierReports() {
    const char* name = termname();
    return name != nullptr && (std::strncmp(name, "xterm", 5) == 0 || std::strncmp(name, "tmux", 4) == 0);
}

void ncurses::noteTypedAhead(NcursesTerminal& t, bool crBecameLf) {
    int waiting = 0;
    if (crBecameLf && ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0) t.typedAheadBytes = waiting;
}

using namespace ncurses;

namespace {

namespace signals = terminal_signals;

// The bytes of a character in UTF-8.
int utf8Length(wint_t ch) { return ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4; }

// Sequences of the common terminals, bound when the terminal's description
// lacks them, so that a TERM that does not quite match the emulator still
// gives working cursor keys instead of a stray Esc and letters.
struct Binding {
    const char* sequence;
    int code;
};
const Binding commonSequences[] = {
    {"\033[A", KEY_UP},   {"\033[B", KEY_DOWN},  {"\033[C", KEY_RIGHT}, {"\033[D", KEY_LEFT},   {"\033OA", KEY_UP},
    {"\033OB", KEY_DOWN}, {"\033OC", KEY_RIGHT}, {"\033OD", KEY_LEFT},  {"\033[H", KEY_HOME},   {"\033[F", KEY_END},
    {"\033OH", KEY_HOME}, {"\033OF", KEY_END},   {"\033[1~", KEY_HOME}, {"\033[4~", KEY_END},   {"\033[7~", KEY_HOME},
    {"\033[8~", KEY_END}, {"\033[2~", KEY_IC},   {"\033[3~", KEY_DC},   {"\033[5~", KEY_PPAGE}, {"\033[6~", KEY_NPAGE},
};

// Key codes of our own for Ctrl-modified keys the description lacks; far
// above the codes ncurses hands out for extended capabilities.
constexpr int ownKeyCodeBase = 0x7000;

// Binds the common sequences the terminal's description leaves free.
void bindCommonSequences() {
    for (const Binding& b : commonSequences)
        if (key_defined(b.sequence) == 0) define_key(b.sequence, b.code);
}

// Finds (or makes) the key codes of Ctrl-Left, Ctrl-Right, Ctrl-Home,
// Ctrl-End, Ctrl-PgUp and Ctrl-PgDn: the terminal's own capability first,
// then the xterm sequence.
ModifiedKeyCodes findModifiedKeys() {
    ModifiedKeyCodes codes;
    struct Wanted {
        const char* capabilityName;
        const char* xtermSequence;
        int* slot;
    };
    const Wanted wanted[] = {
        {"kLFT5", "\033[1;5D", &codes.ctrlLeft},   {"kRIT5", "\033[1;5C", &codes.ctrlRight},
        {"kHOM5", "\033[1;5H", &codes.ctrlHome},   {"kEND5", "\033[1;5F", &codes.ctrlEnd},
        {"kPRV5", "\033[5;5~", &codes.ctrlPageUp}, {"kNXT5", "\033[6;5~", &codes.ctrlPageDown},
    };
    int own = ownKeyCodeBase;
    for (const Wanted& w : wanted) {
        int code = 0;
        if (const char* s = capability(w.capabilityName)) code = key_defined(s);
        if (code <= 0) code = key_defined(w.xtermSequence);
        if (code == 0 && define_key(w.xtermSequence, own) == OK) code = own;
        ++own;
        *w.slot = code > 0 ? code : -1;
    }
    return codes;
}

// Moves every key ncurses can give now, including those it holds in its own
// buffer, into the terminal's queue; `arrival` says whether they came at
// once. The key sequences of our own are bound before the first read, not
// at start-up: nothing is decoded before then, and the first screen is
// shown sooner.
void readAvailableKeys(NcursesTerminal& t, Arrival arrival = Arrival::overTime) {
    if (!t.keysBound) {
        bindCommonSequences();
        t.modifiedKeys = findModifiedKeys();
        t.keysBound = true;
    }
    // All that is there is read first, so that an escape sequence is
    // decoded whole.
    std::vector<KeyInput> inputs;
    for (;;) {
        wint_t ch = 0;
        const int rc = wget_wch(stdscr, &ch);
        if (rc == ERR) break;
        const bool isKeyCode = rc == KEY_CODE_YES;
        if (t.typedAheadBytes > 0) {
            if (!isKeyCode && ch == L'\n') ch = L'\r';
            t.typedAheadBytes -= isKeyCode ? 3 : utf8Length(ch);
        }
        inputs.push_back(KeyInput{isKeyCode, static_cast<std::uint32_t>(ch)});
    }
    for (const Key& key : decodeInputs(inputs, t.modifiedKeys, arrival)) t.keys.push_back(key);
}

}  // namespace

// The first key typed ahead, if any; never waits (beyond the short time an
// Esc may take to show whether a sequence follows).
std::optional<Key> NcursesTerminal::takeKey() {
    if (restored) return std::nullopt;
    serviceSignals(*this);
    if (keys.empty()) readAvailableKeys(*this);
    if (keys.empty()) return std::nullopt;
    const Key key = keys.front();
    keys.pop_front();
    return key;
}

// Sleeps in poll() until a key, a Ctrl-Break, a stop request or the deadline.
void NcursesTerminal::waitForKey(Clock::TimePoint deadline) {
    if (restored) return;
    // Made at the first wait rather than at start-up, which it would only
    // delay; a signal that came before has left its flag, looked at next.
    signals::openWakePipe();
    for (;;) {
        serviceSignals(*this);
        if (const int sig = terminateRequest(); sig != 0) throw TerminateRequested{sig};
        if (breakPending() || !keys.empty()) return;
        readAvailableKeys(*this);
        if (!keys.empty()) return;

        int timeoutMs = -1;
        if (deadline != Clock::TimePoint::max()) {
            const auto left = deadline - clock.now();
            if (left <= Clock::Duration::zero()) return;
            // Rounded up, so that the wait never ends just short of the deadline.
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
            timeoutMs = static_cast<int>(std::min<long long>(ms, 60'000));
        }
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signals::wakeDescriptor(), POLLIN, 0}};
        const int n = poll(fds, fds[1].fd >= 0 ? 2 : 1, timeoutMs);
        if (n < 0 && errno != EINTR) throw TerminateRequested{SIGHUP};
        // The pipe only wakes the poll; the flags say what happened.
        if (n > 0 && (fds[1].revents & POLLIN)) signals::drainWakePipe();
        if (n > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
            // The terminal is gone: as good as a hang-up.
            setTerminateRequest(SIGHUP);
        } else if (n > 0 && (fds[0].revents & POLLIN)) {
            int waiting = 0;
            if (ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting == 0) {
                setTerminateRequest(SIGHUP);
            } else if (waiting >= 2) {
                // Woken from waiting by more than one byte: they were sent
                // at once (as for Alt with a letter), not typed one by one.
                readAvailableKeys(*this, Arrival::atOnce);
            }
        }
    }
}

bool NcursesTerminal::takeBreak() { return takePendingBreak(); }

int NcursesTerminal::stopRequest() { return terminateRequest(); }

}  // namespace quendar
