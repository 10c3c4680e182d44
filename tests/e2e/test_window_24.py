"""End-to-end: a window of 80 x 24. Rows 1 to 24 are the whole text window
and row 25 is never written, so the same steps give the same rows 1 to 24
and the same cursor at 80 x 24 as at 80 x 25: the Main Menu, Search Mode, a
findings listing, the descriptor list that scrolls, and the screen left
after the program ends. A window of 80 x 23 shows the size notice."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import check  # noqa: E402

PRINT_QUESTION = "Do you want to print a copy? (YES or [NO])"


def search_menu(s):
    harness.to_search_mode(s)  # through the Main Menu
    s.type_line("Q")
    return s.wait_for_text("A, B, C, S or Q?")


def to_main_menu(s):
    s.wait_until(harness.welcome_complete, "the whole welcome screen")
    s.send_keys("Enter")
    return s.wait_for_text("Type I or S and then hit the Carriage Return.", row=19)


def search_mode(s):
    harness.to_search_mode(s)
    s.type_line("S")
    s.wait_for_text("include?")
    s.type_line("math, -age 9")
    return s.wait_for_text("The following search has resulted in")


def listing(s):
    search_mode(s)
    s.type_line("L")
    s.wait_for_text(PRINT_QUESTION)
    s.type_line("n")
    return s.wait_for_text("End of listing.  Push any key to return to search menu.")


def scrolled_descriptor_list(s):
    to_main_menu(s)
    s.type_line("S")
    s.wait_for_text("A, B, C, S or Q?")
    s.type_line("B")
    s.wait_for_text(PRINT_QUESTION)
    s.type_line("")
    s.wait_for_text("Type 'Carriage Return' to continue.", row=24)
    s.type_line("")
    return s.wait_for_text("end of descriptor list")


def after_break(s):
    to_main_menu(s)
    s.type("half an answer")
    s.send_keys("C-c")
    s.wait_exit()
    return s.history()


def run_at(height, steps):
    with harness.fixture_folder() as folder:
        with harness.Session(folder, height=height) as s:
            rows = steps(s)
            return rows[:24], s.cursor()


def test_the_same_rows_at_80_x_24_as_at_80_x_25():
    for steps in (to_main_menu, search_menu, search_mode, listing, scrolled_descriptor_list):
        full, full_cursor = run_at(25, steps)
        short, short_cursor = run_at(24, steps)
        check(short == full, "%s differs at 80 x 24:\n%s\n-- at 80 x 25:\n%s"
              % (steps.__name__, "\n".join(short), "\n".join(full)))
        check(short_cursor == full_cursor, "%s: cursor %r at 80 x 24, %r at 80 x 25"
              % (steps.__name__, short_cursor, full_cursor))


def test_the_screen_left_after_the_end_is_the_same():
    with harness.fixture_folder() as folder:
        with harness.Session(folder, height=25) as s:
            full = after_break(s)
        with harness.Session(folder, height=24) as s:
            short = after_break(s)
    check(short == full, "the last screen differs at 80 x 24:\n%s\n-- at 80 x 25:\n%s"
          % ("\n".join(short), "\n".join(full)))
    check(full[-1].endswith("*Break*") or "*Break*" in full[-2], "no *Break* at the end:\n" + "\n".join(full))


def test_80_x_23_shows_the_notice():
    notice = "QUENDAR needs 80 x 24; this window is 80 x 23."
    with harness.fixture_folder() as folder:
        with harness.Session(folder, height=23) as s:
            rows = s.wait_until(lambda rows: " ".join(r for r in rows if r) == notice, "the size notice")
            check(not any("WELCOME" in r for r in rows), "the screen is drawn in a window of 23 rows")
            s.resize(80, 24)
            s.wait_until(lambda rows: harness.welcome_complete(rows) or "Main Menu" in rows[0], "the screen back")


if __name__ == "__main__":
    harness.skip_without_tmux()
    harness.run_tests([
        test_the_same_rows_at_80_x_24_as_at_80_x_25,
        test_the_screen_left_after_the_end_is_the_same,
        test_80_x_23_shows_the_notice,
    ])
