// The start-up anchor: the least a curses program must do to show the
// welcome screen on a terminal and wait for a key. It takes the terminal the
// way the program does (locale, curses with colours, raw keys), draws the same
// texts at the same places in brown on black, waits for one key without
// using the processor and gives the terminal back.
//
// It is built without the C++ runtime (no exceptions, no run-time type
// information, linked as C), so that it pays only for the C library and
// curses; the texts come from the installation header at compile time.
#include <locale.h>
#include <stdio.h>

#define NCURSES_NOMACROS 1
#include <ncursesw/curses.h>

#include "start/installation.h"

namespace {

void put(int row, int column, std::string_view text) {
    mvaddnstr(row - 1, column - 1, text.data(), static_cast<int>(text.size()));
}

}  // namespace

int main() {
    setlocale(LC_CTYPE, "");
    if (newterm(nullptr, stdout, stdin) == nullptr) {
        fputs("minimal_welcome: cannot drive this terminal\n", stderr);
        return 2;
    }
    if (has_colors()) {
        start_color();
        assume_default_colors(COLOR_YELLOW, COLOR_BLACK);
    }
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);

    namespace inst = quendar::installation;
    put(3, 31, "WELCOME TO THE");
    put(5, 17, "TOLVANE SURVEY");
    put(6, 24, "INFORMATION RETRIEVAL SYSTEM");
    put(9, 33, "(QUENDAR)");
    put(16, 22, "Developed and maintained by the");
    put(17, 22, inst::organisationName);
    for (int i = 0; i < 4; ++i) put(20 + i, 1, inst::welcomeContactLines[static_cast<unsigned>(i)]);
    move(23, 0);
    refresh();

    wgetch(stdscr);  // blocks until a key: no time-outs, no wake-ups
    endwin();
    return 0;
}
