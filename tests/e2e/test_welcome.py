"""End-to-end: the welcome screen on a real terminal, leaving it with a key,
the fatal report of a missing index file, an interrupt from outside, and
the terminal given back in cooked mode with the cursor shown however the
program ends."""

import os
import re
import shlex
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import check, check_cooked_while_stopped, program_pid, welcome_complete  # noqa: E402

WELCOME_TEXTS = [
    (3, 31, "WELCOME TO THE"),
    (5, 17, "TOLVANE SURVEY"),
    (6, 24, "INFORMATION RETRIEVAL SYSTEM"),
    (9, 33, "(QUENDAR)"),
    (16, 22, "Developed and maintained by the"),
]




def check_terminal_given_back(s):
    flags = s.stty_flags()
    check("icanon" in flags and "-icanon" not in flags, "not in canonical mode after the end:\n" + s.stty())
    check("echo" in flags and "-echo" not in flags, "echo is off after the end:\n" + s.stty())
    check(s.cursor_visible(), "the cursor is hidden after the end")
    check(not s.alternate_screen(), "the alternate screen is still on after the end")




def with_session(test, **db):
    with harness.fixture_session(**db) as s:
        test(s)


def test_welcome_texts_stand_at_their_rows_and_columns():
    def run(s):
        rows = s.wait_until(welcome_complete, "the whole welcome screen")
        for row, column, text in WELCOME_TEXTS:
            check(s.text_at(row, column, len(text)) == text,
                  "row %d column %d: expected %r in %r" % (row, column, text, rows[row - 1]))
            check(rows[row - 1][:column - 1].strip() == "", "text before column %d on row %d" % (column, row))
        check(rows[16][:21].strip() == "" and rows[16][21] != " ",
              "the organisation's name does not start at row 17 column 22: %r" % rows[16])
        for r in range(20, 24):
            check(rows[r - 1].startswith("     ") and rows[r - 1].strip() != "",
                  "contact line on row %d does not begin with five blanks: %r" % (r, rows[r - 1]))
        for r in (1, 2, 4, 7, 8, 10, 11, 12, 13, 14, 15, 18, 19, 24, 25):
            check(rows[r - 1] == "", "row %d should be empty: %r" % (r, rows[r - 1]))
    with_session(run)


def test_a_key_ends_the_wait_and_is_not_passed_on():
    def run(s):
        s.wait_until(welcome_complete, "the whole welcome screen")
        s.type("x")
        rows = s.wait_for_text("Main Menu", row=1)
        check(not any("WELCOME TO THE" in r for r in rows), "the welcome screen is still there")
        rows = s.wait_for_text(harness.MAIN_MENU_PROMPT, row=harness.MAIN_MENU_PROMPT_ROW)
        check(rows[7].startswith("Welcome to the database of findings from the Tolvane"), rows[7])
        # The key that ended the wait is not in the answer line.
        check(rows[18].rstrip().endswith("Carriage Return."), "the key reached the menu: %r" % rows[18])
        check(s.cursor() == (19, 57), "cursor not after the prompt: %r" % (s.cursor(),))
        # Ctrl-C during the answer ends the program with *Break*.
        s.send_keys("C-c")
        status = s.wait_exit()
        check(status == 0, "exit status after *Break*: %d" % status)
        rows = s.rows()
        check(any(r == "*Break*" for r in rows), "no *Break* line after the end:\n" + "\n".join(rows))
        check(rows[0].startswith("QUENDAR -- Version"), "the menu did not stay on the screen")
        check_terminal_given_back(s)
    with_session(run)


def test_keys_typed_after_the_one_that_ends_the_wait_reach_the_menu_in_order():
    def run(s):
        s.wait_until(welcome_complete, "the whole welcome screen")
        s.type("xsi")
        prompt = " " * 9 + harness.MAIN_MENU_PROMPT + "  "
        s.wait_until(lambda rows: rows[18] == prompt + "si", "the answer line to read 'si'")
        check(s.cursor() == (19, 59), "cursor not after the typed keys: %r" % (s.cursor(),))
    with_session(run)


def test_keys_typed_before_the_program_takes_the_terminal_are_not_lost():
    # The terminal is still in cooked mode when these keys arrive: its line
    # discipline turns Enter into a line feed, which must still end the answer.
    command = ["sh", "-c", "sleep 0.5; exec " + shlex.quote(harness.quendar_binary())]
    with harness.fixture_session(command=command) as s:
        s.type("xs")
        s.send_keys("Enter")
        s.wait_for_text("Search Menu", row=1)


def test_missing_index_file_leaves_the_report_and_a_cooked_terminal():
    def run(s):
        status = s.wait_exit()
        check(status != 0, "a fatal error ended with status 0")
        # The last screen, with the line that the program writes under it.
        rows = s.history()
        # Cleared screen, then a line end: the report stands on row 2, an empty row after it.
        check(re.fullmatch(r"File not found in line \d+", rows[1]) is not None,
              "no report on row 2:\n" + "\n".join(rows))
        check(rows[0] == "" and rows[2] == "", "the report is not framed by empty rows")
        check(not any("WELCOME" in r for r in rows), "the welcome screen was drawn")
        check_terminal_given_back(s)
    with_session(run, omit=["JINT.BIN"])


def test_too_small_window_shows_a_notice_until_it_is_large_enough():
    def run(s):
        s.wait_until(welcome_complete, "the whole welcome screen")
        s.resize(60, 20)
        notice = "QUENDAR needs 80 x 24; this window is 60 x 20."
        rows = s.wait_until(lambda rows: " ".join(r for r in rows if r) == notice, "the size notice")
        check(not any("WELCOME TO THE" in r for r in rows), "the screen is drawn in a small window")
        check(rows[0] == notice, "the notice does not stand on one row: %r" % rows[:3])
        s.resize(100, 30)
        s.wait_until(lambda rows: welcome_complete(rows) or "Main Menu" in rows[0], "the screen back")
        rows = s.rows()
        check(not any("QUENDAR needs" in r for r in rows), "the notice stays in a large window")
        check(all(len(r) <= 80 for r in rows) and all(r == "" for r in rows[25:]),
              "the screen does not stay in the top-left 80 x 25")
    with_session(run)


def test_stop_request_gives_the_terminal_back():
    def run(s):
        s.wait_until(welcome_complete, "the whole welcome screen")
        os.kill(program_pid(s), signal.SIGTERM)
        status = s.wait_exit()
        check(status == 128 + signal.SIGTERM, "exit status after SIGTERM: %d" % status)
        rows = s.rows()
        check(welcome_complete(rows), "the last screen did not stay:\n" + "\n".join(rows))
        check_terminal_given_back(s)
    with_session(run)


def test_stop_gives_the_terminal_back_and_continue_redraws():
    # An interactive shell in the pane, for job control.
    def run(s):
        s.wait_for_text("$", row=1)
        s.type_line(shlex.quote(harness.quendar_binary()))
        s.wait_until(welcome_complete, "the whole welcome screen")
        pid = program_pid(s)
        os.kill(pid, signal.SIGTSTP)
        s.wait_for_text("Stopped")
        check(not s.alternate_screen() and s.cursor_visible(), "the terminal was not given back while stopped")
        check_cooked_while_stopped(s)
        s.type_line("fg")
        rows = s.wait_until(lambda rows: welcome_complete(rows) or "Main Menu" in rows[0], "the screen back")
        check(not any("Stopped" in r or "mode:" in r for r in rows), "the screen was not redrawn whole")
        check(s.alternate_screen(), "curses did not take the screen again")
    with harness.fixture_session(command=["bash", "--norc", "--noprofile", "-i"], env={"PS1": "$ "}) as s:
        run(s)


def test_interrupt_from_outside_is_a_key_for_the_welcome_wait_and_a_break_at_an_answer():
    def run(s):
        s.wait_until(welcome_complete, "the whole welcome screen")
        os.kill(program_pid(s), signal.SIGINT)
        s.wait_for_text("Main Menu", row=1)
        check(s.running(), "SIGINT ended the program instead of ending the wait")
        # At the answer's line entry, the same interrupt ends the program with *Break*.
        s.wait_until(lambda rows: s.cursor() == (19, 57), "the cursor after the Main Menu's prompt")
        s.type("ab")
        s.wait_until(lambda rows: rows[18].endswith("Return.  ab"), "the typed keys")
        os.kill(program_pid(s), signal.SIGINT)
        status = s.wait_exit()
        check(status == 0, "exit status after *Break*: %d" % status)
        rows = s.rows()
        check(rows[19] == "*Break*", "no *Break* on the row after the answer:\n" + "\n".join(rows))
        check(rows[0].startswith("QUENDAR -- Version"), "the menu did not stay on the screen")
        check_terminal_given_back(s)
    with_session(run)


def test_terminal_keys_reach_the_line_entry():
    prompt = " " * 9 + harness.MAIN_MENU_PROMPT + "  "

    def answer_line(s, typed):
        s.wait_until(lambda rows: rows[18] == prompt + typed, "the answer line to read %r" % typed)

    def run(s):
        s.wait_until(welcome_complete, "the whole welcome screen")
        s.send_keys("Enter")
        s.wait_for_text("Main Menu", row=1)
        s.type("abcd")
        answer_line(s, "abcd")
        # Cursor keys and Ctrl-End arrive as the PC's keys: erase from the edit position.
        s.send_keys("Left", "Left", "C-End")
        answer_line(s, "ab")
        # A typed character of the code page comes back as its glyph; Backspace removes it.
        s.type("\u00e9")
        answer_line(s, "ab\u00e9")
        s.send_keys("BSpace", "Home", "Escape")
        s.wait_until(lambda rows: rows[18] == prompt.rstrip(), "Esc to empty the entry")
        check(s.cursor() == (19, 57), "Esc did not bring the cursor back: %r" % (s.cursor(),))
        s.type("s")
        s.send_keys("Enter")
        s.wait_for_text("Search Menu", row=1)
    with_session(run)


if __name__ == "__main__":
    harness.skip_without_tmux()
    harness.run_tests([
        test_welcome_texts_stand_at_their_rows_and_columns,
        test_a_key_ends_the_wait_and_is_not_passed_on,
        test_keys_typed_after_the_one_that_ends_the_wait_reach_the_menu_in_order,
        test_keys_typed_before_the_program_takes_the_terminal_are_not_lost,
        test_missing_index_file_leaves_the_report_and_a_cooked_terminal,
        test_too_small_window_shows_a_notice_until_it_is_large_enough,
        test_stop_request_gives_the_terminal_back,
        test_interrupt_from_outside_is_a_key_for_the_welcome_wait_and_a_break_at_an_answer,
        test_terminal_keys_reach_the_line_entry,
        test_stop_gives_the_terminal_back_and_continue_redraws,
    ])
