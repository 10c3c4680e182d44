// The ncursesw terminal's screen side: taking the terminal, drawing the
// model, job control and resizes, and giving the terminal back. Its keys are
// in ncurses_keys, its signal handling in terminal_signals.
#include "terminal/ncurses_terminal.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <string>
#include <vector>

#include "io/cp437.h"
#include "terminal/ncurses_shared.h"
#include "terminal/terminal_signals.h"

// Last, and without its short-name macros (clear, erase, move, timeout),
// which would rewrite ordinary member calls.
#define _XOPEN_SOURCE_EXTENDED 1
#define NCURSES_NOMACROS 1
#include <ncursesw/curses.h>
#include <ncursesw/term.h>  // tputs, for writing terminfo strings after curses has ended

namespace quendar {

const char* ncurses::capability(const char* name) {
    char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<char*>(-1) || *s == '\0') return nullptr;
    return s;
}

void ncurses::sendNow(const char* s) {
    std::fputs(s, stdout);
    std::fflush(stdout);
}

using namespace ncurses;

namespace {

namespace signals = terminal_signals;

// The one terminal driven (the signal state is the process's).
NcursesTerminal* activeTerminal = nullptr;

// The curses colour of each PC colour 0-7 (the PC counts blue first, curses red).
constexpr short cursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// ---------------------------------------------------------------------------
// Locale and glyphs.

// Whether the character set of LC_CTYPE is UTF-8.
bool utf8Locale() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// The terminal's character set from the environment. On a UTF-8 terminal
// the C library's own UTF-8 locale is preferred, so that no national case or
// class rules reach the rest of the program.
void chooseLocale() {
    std::setlocale(LC_CTYPE, "");
    if (utf8Locale()) {
        const std::string user = std::setlocale(LC_CTYPE, nullptr);
        if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr || !utf8Locale()) std::setlocale(LC_CTYPE, user.c_str());
    }
}

// The character drawn for each screen code: its code page glyph where the
// locale can show it, otherwise "?". UTF-8 shows every one of them.
std::array<wchar_t, 256> makeGlyphs() {
    std::array<wchar_t, 256> table{};
    const bool showsAll = utf8Locale();
    for (int code = 0; code < 256; ++code) {
        const auto ch = static_cast<wchar_t>(cp437ToUnicode(static_cast<std::uint8_t>(code)));
        char bytes[MB_LEN_MAX];
        std::mbstate_t state{};
        const bool showable = showsAll || ch < 128 || std::wcrtomb(bytes, ch, &state) != static_cast<std::size_t>(-1);
        table[code] = showable ? ch : L'?';
    }
    return table;
}

// ---------------------------------------------------------------------------
// Drawing.

// The colour pair of a curses foreground and background, made when first
// needed; pair 0 (the program's colours, or the terminal's own where those
// cannot be set) when the terminal has no more.
short colourPair(NcursesTerminal& t, int foreground, int background) {
    const auto key = std::make_pair(foreground, background);
    if (auto it = t.colourPairs.find(key); it != t.colourPairs.end()) return it->second;
    short pair = 0;
    if (t.nextPair < COLOR_PAIRS &&
        init_pair(t.nextPair, static_cast<short>(foreground), static_cast<short>(background)) == OK)
        pair = t.nextPair++;
    t.colourPairs[key] = pair;
    return pair;
}

// The style of an attribute byte: blinking for foreground 16-31, the bright
// colours 8-15 as bright curses colours where the terminal has 16, else bold.
CellStyle makeStyle(NcursesTerminal& t, std::uint8_t attr) {
    const int foreground = attributeForeground(attr);
    const int background = attributeBackground(attr);
    CellStyle style;
    attr_t a = A_NORMAL;
    if (foreground >= 16) a |= A_BLINK;
    const int colour = foreground & 15;
    const bool bright = colour >= 8;
    if (has_colors()) {
        int fg = cursesColour[colour & 7];
        if (bright) {
            if (COLORS >= 16) fg += 8;
            else a |= A_BOLD;
        }
        style.pair = colourPair(t, fg, cursesColour[background]);
        style.foreground = static_cast<short>(fg);
        style.background = cursesColour[background];
    } else {
        if (bright) a |= A_BOLD;
        // Dark text on a lit background reads as reverse video.
        if (background != 0 && colour == 0) a |= A_REVERSE;
    }
    style.attrs = static_cast<unsigned>(a);
    return style;
}

// The style of an attribute byte, from the cache.
const CellStyle& styleOf(NcursesTerminal& t, std::uint8_t attr) {
    if (!t.styleMade[attr]) {
        t.styles[attr] = makeStyle(t, attr);
        t.styleMade[attr] = true;
    }
    return t.styles[attr];
}

// Whether a cell is what clearing gives: a blank in pair 0 without attributes.
bool plainBlank(NcursesTerminal& t, const Cell& cell) {
    if (cell.code != ' ') return false;
    const CellStyle& style = styleOf(t, cell.attr);
    return style.pair == 0 && style.attrs == A_NORMAL;
}

// Puts one model row (0-based here) into curses' screen. The plain blanks
// at its end are cleared rather than drawn one by one: most rows are
// mostly blank, and every drawn cell costs curses a conversion. On a
// window just erased (`overBlank`) the blanks before its text are already
// there as well.
void drawRow(NcursesTerminal& t, int r, const std::array<Cell, screenColumns>& cells, bool overBlank) {
    int end = screenColumns;
    while (end > 0 && plainBlank(t, cells[end - 1])) --end;
    int start = 0;
    if (overBlank)
        while (start < end && plainBlank(t, cells[start])) ++start;
    cchar_t line[screenColumns + 1];
    for (int c = start; c < end; ++c) {
        const CellStyle& style = styleOf(t, cells[c].attr);
        const wchar_t text[2] = {t.glyphs[cells[c].code], L'\0'};
        setcchar(&line[c - start], text, static_cast<attr_t>(style.attrs), style.pair, nullptr);
    }
    if (end > start) mvadd_wchnstr(r, start, line, end - start);
    if (end < screenColumns && !overBlank) {
        move(r, end);
        clrtoeol();
    }
}

// Whether the window cannot hold the text window, rows 1-24 of 80 columns.
// Row 25, the key-label row, is never written, so 80 x 24 shows everything.
bool windowTooSmall() { return LINES < textWindowRows || COLS < screenColumns; }

// Shows, in place of the screen, that the window is too small.
void showSizeNotice() {
    erase();
    // Wrapped at blanks over the rows there are, so that it reads in a narrow
    // window too; the window's size stays together on one row.
    std::vector<std::string> words;
    for (const char* w : {"QUENDAR", "needs", "80", "x", "24;", "this", "window", "is"}) words.emplace_back(w);
    words.push_back(std::to_string(COLS) + " x " + std::to_string(LINES) + ".");
    int row = 0;
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > COLS) {
            mvaddnstr(row++, 0, line.c_str(), COLS);
            line.clear();
        }
        line += line.empty() ? word : " " + word;
    }
    if (row < LINES) mvaddnstr(row, 0, line.c_str(), COLS);
    refresh();
}

// Draws the model: every row when `all`, otherwise the rows that differ from
// what was drawn last; then the cursor.
void draw(NcursesTerminal& t, const Screen& s, bool all) {
    if (all) {
        erase();
        clearok(curscr, TRUE);
    }
    // Row 25 only where the window has it; it is blank all the same.
    const int rows = std::min(screenRows, LINES);
    for (int r = 0; r < rows; ++r)
        if (all || s.cells[r] != t.shown.cells[r]) drawRow(t, r, s.cells[r], all);
    move(std::min(s.row, rows) - 1, s.column - 1);
    refresh();
}

// Paints the terminal again from the model last presented (after a resize
// or a stop), or the size notice.
void repaint(NcursesTerminal& t) {
    t.tooSmall = windowTooSmall();
    if (t.tooSmall) {
        showSizeNotice();
    } else if (t.haveShown) {
        draw(t, t.shown, true);
    }
    t.fullRedraw = false;
}

// Sounds the bells and error beeps counted since the last call. The
// terminal bell cannot play a tone and its length, so each is one beep
// (a flash where there is no bell); a burst is capped so that it stays short.
void soundBells(NcursesTerminal& t, const Screen& s) {
    constexpr unsigned maxBurst = 4;
    if (s.bellCount < t.bellsSounded) t.bellsSounded = s.bellCount;
    if (s.errorBeepCount < t.errorBeepsSounded) t.errorBeepsSounded = s.errorBeepCount;
    const unsigned fresh = (s.bellCount - t.bellsSounded) + (s.errorBeepCount - t.errorBeepsSounded);
    for (unsigned i = 0; i < std::min(fresh, maxBurst); ++i) beep();
    t.bellsSounded = s.bellCount;
    t.errorBeepsSounded = s.errorBeepCount;
}

// ---------------------------------------------------------------------------
// Job control and resizing.

// Gives the terminal back, stops the process the default way and takes the
// terminal again once continued.
void suspend(NcursesTerminal& t) {
    endwin();
    if (t.reportsModifiers) sendNow(plainKeys);
    struct sigaction defaultAction {};
    struct sigaction ours {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(SIGTSTP, &defaultAction, &ours);
    raise(SIGTSTP);
    // Continued: the window may have changed meanwhile.
    sigaction(SIGTSTP, &ours, nullptr);
    if (t.reportsModifiers) sendNow(reportModifiers);
    signals::noteResize();
    t.fullRedraw = true;
}

// Tells curses the window's new size.
void takeNewSize() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) resizeterm(ws.ws_row, ws.ws_col);
}

}  // namespace

void ncurses::serviceSignals(NcursesTerminal& t) {
    if (signals::takeStop()) suspend(t);
    if (signals::takeContinue()) t.fullRedraw = true;
    if (signals::takeResize()) {
        takeNewSize();
        // A new window may be another terminal (one that came back after a
        // lost connection): it is asked again for keys with their modifiers.
        if (t.reportsModifiers) sendNow(reportModifiers);
        t.fullRedraw = true;
    }
    if (t.fullRedraw && t.haveShown) repaint(t);
}

namespace {

// Puts the terminal into a cell's style with its own terminfo strings: once
// curses has ended, what it believes the terminal shows is no guide (the
// program's colours are its pair 0, its "no colour").
void putStyle(const CellStyle& style) {
    const auto put = [](const char* s) {
        if (s != nullptr) tputs(s, 1, putchar);
    };
    put(capability("sgr0"));
    if ((style.attrs & A_BLINK) != 0) put(capability("blink"));
    if ((style.attrs & A_BOLD) != 0) put(capability("bold"));
    if ((style.attrs & A_REVERSE) != 0) put(capability("rev"));
    if (style.foreground >= 0)
        if (const char* setaf = capability("setaf")) put(tiparm(setaf, style.foreground));
    if (style.background >= 0)
        if (const char* setab = capability("setab")) put(tiparm(setab, style.background));
}

// The rows of the last screen that stay above what comes after the program
// (the shell's prompt, a message): down to the last one that holds text, or
// to the one above the cursor.
int keptRows(const NcursesTerminal& t) {
    int lastRow = std::min(t.shown.row - 1, textWindowRows);
    for (int r = lastRow; r < textWindowRows; ++r)
        for (const Cell& cell : t.shown.cells[r])
            if (cell.code != ' ') lastRow = r + 1;
    return lastRow;
}

// Writes the last screen again as ordinary output once curses has left the
// alternate screen, so that it stays visible above the shell's prompt. The
// kept rows are written, and what comes next starts where the program's
// cursor stood: the same in a window of 24 rows as of 25.
void reprintLastScreen(NcursesTerminal& t) {
    const int lastRow = keptRows(t);
    // The attribute changes go through stdout as well, so everything stays in order.
    char bytes[MB_LEN_MAX];
    for (int r = 0; r < lastRow; ++r) {
        const auto& cells = t.shown.cells[r];
        int last = screenColumns;
        while (last > 0 && cells[last - 1].code == ' ') --last;
        std::optional<std::uint8_t> currentAttr;
        for (int c = 0; c < last; ++c) {
            if (currentAttr != cells[c].attr) {
                putStyle(styleOf(t, cells[c].attr));
                currentAttr = cells[c].attr;
            }
            std::mbstate_t state{};
            const std::size_t n = std::wcrtomb(bytes, t.glyphs[cells[c].code], &state);
            if (n != static_cast<std::size_t>(-1)) std::fwrite(bytes, 1, n, stdout);
        }
        // Plain attributes and the terminal's own colours before the line end,
        // so that the shell's prompt comes out as it always does.
        if (currentAttr) {
            if (const char* plain = capability("sgr0")) tputs(plain, 1, putchar);
            if (const char* defaultColours = capability("op")) tputs(defaultColours, 1, putchar);
        }
        std::fputs("\r\n", stdout);
    }
    std::fflush(stdout);
}

// On a terminal without an alternate screen the last screen is still there
// once curses has ended, but the cursor has gone to the bottom row: it is put
// back under the kept rows, so that what comes next starts there, as after a
// reprint, and pushes nothing off the screen.
void placeCursorUnderLastScreen(NcursesTerminal& t) {
    const char* cup = capability("cup");
    if (cup == nullptr || LINES < 1) return;
    const int row = keptRows(t);  // 0-based: the row under the kept ones
    if (row < LINES) {
        tputs(tiparm(cup, row, 0), 1, putchar);
    } else {
        // A window with no row left under them: the next line scrolls in.
        tputs(tiparm(cup, LINES - 1, 0), 1, putchar);
        std::fputs("\r\n", stdout);
    }
    std::fflush(stdout);
}

}  // namespace

NcursesTerminal::NcursesTerminal(Clock& time, DefaultColours colours) : clock(time), defaultColours(colours) {
    if (activeTerminal != nullptr) throw std::runtime_error("QUENDAR drives one terminal only");
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) throw std::runtime_error("QUENDAR must be run on a terminal");
    signals::rememberStart(STDIN_FILENO);
    // Before curses changes them: whether the modes found make a line feed
    // of Enter (see typedAheadBytes).
    termios found{};
    const bool crBecameLf =
        tcgetattr(STDIN_FILENO, &found) == 0 && (found.c_iflag & ICRNL) != 0 && (found.c_iflag & IGNCR) == 0;
    chooseLocale();
    glyphs = makeGlyphs();

    // The window's own size, never one the environment claims.
    unsetenv("LINES");
    unsetenv("COLUMNS");
    SCREEN* const screen = newterm(nullptr, stdout, stdin);
    if (screen == nullptr) throw std::runtime_error("QUENDAR cannot drive this terminal (check TERM)");
    // A terminal that cannot put the cursor on a given row and column (such
    // as TERM=dumb) cannot show the screen.
    if (capability("cup") == nullptr) {
        endwin();
        delscreen(screen);
        throw std::runtime_error("QUENDAR cannot drive this terminal: it has no cursor addressing (check TERM)");
    }
    activeTerminal = this;
    usesAlternateScreen = capability("rmcup") != nullptr;
    signals::addCrashReset(capability("rmcup"));
    signals::addCrashReset(capability("cnorm"));
    signals::addCrashReset(capability("sgr0"));

    if (has_colors()) {
        start_color();
        // The program's colours become pair 0, the pair ncurses returns to
        // after every update: otherwise each update (an echoed key) would
        // switch to them and back again, some 30 bytes.
        const short foreground = cursesColour[defaultColours.foreground & 7];
        const short background = cursesColour[defaultColours.background & 7];
        if (assume_default_colors(foreground, background) == OK) colourPairs[{foreground, background}] = 0;
    }
    raw();  // Ctrl-C, Ctrl-S, Ctrl-Q and Ctrl-Z arrive as keys
    noecho();
    nonl();  // Enter arrives as 13, Ctrl-J as 10
    noteTypedAhead(*this, crBecameLf);
    keypad(stdscr, TRUE);
    canReportModifiers = knowsModifierReports();
    nodelay(stdscr, TRUE);
    set_escdelay(25);

    // After newterm, so that these handlers, not ncurses' own, are in place.
    signals::install();
    tooSmall = windowTooSmall();
    if (tooSmall) showSizeNotice();
}

NcursesTerminal::~NcursesTerminal() {
    restore();
    signals::closeWakePipe();
    activeTerminal = nullptr;
}

namespace {

// What the terminal is told once the first screen is on it, so that the
// screen comes first: the cursor is to be seen, and keys are to be reported
// with their modifiers (keys typed before that are decoded as ever).
void finishTakingTerminal(NcursesTerminal& t) {
    curs_set(1);
    if (t.canReportModifiers) {
        sendNow(reportModifiers);
        signals::addCrashReset(plainKeys);
        t.reportsModifiers = true;
    }
}

}  // namespace

// Draws what changed since the last call, then sounds the new bells.
void NcursesTerminal::present(const Screen& screen) {
    if (restored) return;
    serviceSignals(*this);
    const bool first = !haveShown;
    const bool all = fullRedraw || !haveShown;
    if (!all && screen.generation == shown.generation) {
        soundBells(*this, screen);
        return;
    }
    tooSmall = windowTooSmall();
    if (tooSmall) {
        if (all) showSizeNotice();
    } else {
        draw(*this, screen, all);
    }
    shown = screen;
    haveShown = true;
    fullRedraw = false;
    if (first) finishTakingTerminal(*this);
    soundBells(*this, screen);
}

// Ends curses, writes the last screen onto the normal screen and puts the
// terminal modes and signal actions back as they were found.
void NcursesTerminal::restore() {
    if (restored || activeTerminal != this) return;
    restored = true;
    signals::uninstall();
    endwin();
    if (reportsModifiers) std::fputs(plainKeys, stdout);
    // Also in a window too small for the screen: its rows wrap, but a last
    // report stays readable.
    if (usesAlternateScreen && haveShown) reprintLastScreen(*this);
    if (!usesAlternateScreen && haveShown && !tooSmall) placeCursorUnderLastScreen(*this);
    signals::putBackStartModes(STDIN_FILENO);
    std::fflush(stdout);
}

}  // namespace quendar
