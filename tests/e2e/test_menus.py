"""End-to-end: the three menus on a real terminal, answered with real keys;
an answer edited with Left, Ins, Del and Backspace before Enter; the Main
Menu's message and pause, with a key typed during it kept; and Ctrl-C during an answer, which leaves
"*Break*" on the screen and the terminal in cooked mode."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import fixture_db  # noqa: E402
import harness  # noqa: E402
from harness import check  # noqa: E402

# The prompts as written, with the blanks after them that place the cursor.
MAIN_PROMPT = harness.MAIN_MENU_PROMPT + "  "
INFORMATION_PROMPT = "A, B, C, D, E, F, G, H, I, J or Q? "
SEARCH_PROMPT = harness.SEARCH_MENU_PROMPT + " "


def at(column, text):
    return " " * (column - 1) + text


def with_main_menu(test):
    """Runs test(s) with the program waiting at the Main Menu's prompt."""
    with harness.fixture_session() as s:
        harness.to_main_menu(s)
        wait_cursor(s, 19, 10 + len(MAIN_PROMPT))
        test(s)


def wait_cursor(s, row, column):
    s.wait_until(lambda rows: s.cursor() == (row, column), "the cursor at row %d, column %d" % (row, column))


def wait_menu(s, name):
    return s.wait_until(lambda rows: rows[0].endswith(name) and rows[0][59:] == name,
                        "%r at column 60 of row 1" % name)


def check_search_menu(rows):
    check(rows[7] == "This database has 37 descriptors for %d findings." % len(fixture_db.DEFAULT_FINDINGS),
          "row 8 of the Search Menu: %r" % rows[7])
    check(rows[11] == at(10, "Would you like to:"), "row 12: %r" % rows[11])
    check(rows[14] == at(15, "(A) Learn how to search?"), "row 15: %r" % rows[14])
    check(rows[18] == at(15, "(Q) Quit and go to the Information Menu?"), "row 19: %r" % rows[18])
    check(rows[21] == at(10, SEARCH_PROMPT).rstrip(), "row 22: %r" % rows[21])


def test_navigation_main_search_information_search():
    def run(s):
        s.type_line("s")
        rows = wait_menu(s, "Search Menu")
        s.wait_for_text(SEARCH_PROMPT.rstrip(), row=22)
        wait_cursor(s, 22, 10 + len(SEARCH_PROMPT))
        check_search_menu(s.rows())

        s.type_line("q")
        wait_menu(s, "Information Menu")
        rows = s.wait_for_text(INFORMATION_PROMPT.rstrip(), row=21)
        wait_cursor(s, 21, 10 + len(INFORMATION_PROMPT))
        check(rows[5] == at(10, "We have information on:"), "row 6: %r" % rows[5])
        check(rows[7] == at(15, "(A) Introduction - What this program does."), "row 8: %r" % rows[7])
        check(rows[17] == at(15, "(Q) Quit this menu and go to the Search Menu."), "row 18: %r" % rows[17])

        s.type_line("Q")
        wait_menu(s, "Search Menu")
        s.wait_for_text(SEARCH_PROMPT.rstrip(), row=22)
        check_search_menu(s.rows())
    with_main_menu(run)


def test_answer_edited_before_enter():
    def run(s):
        prompt_row = at(10, MAIN_PROMPT)
        s.type("sq")
        s.wait_for_text(prompt_row + "sq", row=19)
        # Back onto the "q", insert an "x" before it.
        s.send_keys("Left", "IC")
        s.type("x")
        s.wait_for_text(prompt_row + "sxq", row=19)
        wait_cursor(s, 19, 10 + len(MAIN_PROMPT) + 2)
        # Del takes the "q" under the cursor, Backspace the "x" before it.
        s.send_keys("DC")
        s.wait_until(lambda rows: rows[18] == prompt_row + "sx", "the q deleted")
        s.send_keys("BSpace")
        s.wait_until(lambda rows: rows[18] == prompt_row + "s", "the x rubbed out")
        wait_cursor(s, 19, 10 + len(MAIN_PROMPT) + 1)
        s.send_keys("Enter")
        rows = wait_menu(s, "Search Menu")
        check(not any("You must type" in r for r in rows), "the edited answer was refused")
    with_main_menu(run)


def test_wrong_answer_shows_the_message_then_the_menu_again():
    def run(s):
        s.type_line("I ")
        s.wait_for_text("You must type either an I or an S.", row=22)
        rows = s.rows()
        check(rows[19] == "" and rows[20] == "", "rows 20 and 21 are not empty: %r" % rows[19:21])
        # Typed while the message stands: kept for the next answer.
        s.type("i")
        # After the pause the Main Menu is drawn again, the key already in its answer.
        s.wait_until(lambda rows: rows[21] == "" and rows[18] == at(10, MAIN_PROMPT) + "i",
                     "the Main Menu drawn again with the key typed during the pause")
        wait_cursor(s, 19, 10 + len(MAIN_PROMPT) + 1)
        s.send_keys("Enter")
        wait_menu(s, "Information Menu")
    with_main_menu(run)


def test_ctrl_c_during_an_answer_leaves_break_and_a_sane_terminal():
    def run(s):
        s.type_line("s")
        wait_menu(s, "Search Menu")
        s.wait_for_text(SEARCH_PROMPT.rstrip(), row=22)
        s.type("ab")
        s.wait_for_text(at(10, SEARCH_PROMPT) + "ab", row=22)
        s.send_keys("C-c")
        status = s.wait_exit()
        check(status == 0, "exit status after *Break*: %d" % status)
        rows = s.rows()
        check(rows[21] == at(10, SEARCH_PROMPT) + "ab", "the answer did not stay: %r" % rows[21])
        check(rows[22] == "*Break*", "no *Break* on the row after the answer:\n" + "\n".join(rows))
        check(rows[0][59:] == "Search Menu", "the menu did not stay on the screen")
        flags = s.stty_flags()
        check("icanon" in flags and "-icanon" not in flags, "not in canonical mode after the end:\n" + s.stty())
        check("echo" in flags and "-echo" not in flags, "echo is off after the end:\n" + s.stty())
    with_main_menu(run)


def test_ctrl_j_does_not_end_an_answer():
    # Ctrl-J sends a line feed: refused with the error beep, unlike Enter.
    def run(s):
        s.type("s")
        s.wait_for_text(at(10, MAIN_PROMPT) + "s", row=19)
        s.send_keys("C-j")
        s.type("x")
        s.wait_for_text(at(10, MAIN_PROMPT) + "sx", row=19)
        check(s.rows()[0].endswith("Main Menu"), "Ctrl-J ended the answer:\n" + s.screen())
        s.send_keys("BSpace", "Enter")
        wait_menu(s, "Search Menu")
    with_main_menu(run)


if __name__ == "__main__":
    harness.skip_without_tmux()
    harness.run_tests([
        test_navigation_main_search_information_search,
        test_answer_edited_before_enter,
        test_wrong_answer_shows_the_message_then_the_menu_again,
        test_ctrl_c_during_an_answer_leaves_break_and_a_sane_terminal,
        test_ctrl_j_does_not_end_an_answer,
    ])
