"""End-to-end: the terminals QUENDAR accepts. One without cursor addressing
(TERM=dumb) is refused with a message and status 2; LINES and COLUMNS in the
environment do not replace the window's real size; a fatal report at
start-up in a window too small for the screen is still there after the end;
a terminal that reports keys with their modifiers is asked to, and gives
the shell its usual keys back at the end; Alt with a letter is one key."""

import os
import re
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import check  # noqa: E402


def test_a_terminal_without_cursor_addressing_is_refused():
    with harness.fixture_session(env={"TERM": "dumb"}) as s:
        status = s.wait_exit()
        check(status == 2, "TERM=dumb ended with status %d" % status)
        screen = s.screen()
        check("cursor addressing" in screen, "no message says why:\n" + screen)
        check("WELCOME" not in screen, "the welcome screen was drawn:\n" + screen)


def test_lines_and_columns_in_the_environment_do_not_shrink_the_window():
    with harness.fixture_session(env={"LINES": "20", "COLUMNS": "60"}) as s:
        rows = s.wait_until(harness.welcome_complete, "the whole welcome screen")
        check(not any("QUENDAR needs" in r for r in rows), "the size notice in an 80 x 25 window")


def test_a_start_up_report_in_a_small_window_stays_visible():
    with harness.fixture_folder(omit=["JSUM.BIN"]) as folder:
        with harness.Session(folder, width=60, height=20) as s:
            status = s.wait_exit()
            check(status != 0, "a fatal error ended with status 0")
            rows = s.rows()
            check(any(re.fullmatch(r"File not found in line \d+", r) for r in rows),
                  "the report is gone:\n" + "\n".join(rows))


def test_a_report_stays_on_the_screen_with_its_line_under_it():
    # A missing page: the page header, the report where the page would begin,
    # an empty row and then the line on standard error; the same on a
    # terminal with an alternate screen and on those without one.
    for term in ("xterm-256color", "linux", "vt100", "ansi"):
        with harness.fixture_session(omit=["@HA.OVL"], env={"TERM": term}) as s:
            harness.to_main_menu(s)
            s.type_line("I")
            s.wait_for_text("We have information on:")
            s.type_line("A")
            s.wait_for_text("Do you want to print a copy?")
            s.type_line("")
            status = s.wait_exit()
            rows = s.rows()
            screen = "TERM=%s:\n%s" % (term, "\n".join(rows))
            check(status == 1, "exit status %d, %s" % (status, screen))
            check(rows[0].startswith("TOLV Information Retrieval System"), "the page header is gone, " + screen)
            check(re.fullmatch(r"File not found in line \d+", rows[4]) is not None,
                  "the report is not on row 5, " + screen)
            check(rows[5] == "", "no empty row under the report, " + screen)
            check(rows[6].startswith("quendar: @HA.OVL: not found in "), "the line is not under the report, " + screen)


# After the program, the shell in raw mode shows the first byte of the next
# key it gets in hexadecimal.
AFTER_THE_PROGRAM = 'stty raw -echo; echo READY; dd bs=1 count=1 2>/dev/null | od -An -tx1; echo'


def reporting_session():
    """A session on a terminal that reports keys with their modifiers to a
    program that asks for it (tmux with its extended keys on)."""
    command = ["sh", "-c", '"$0"; ' + AFTER_THE_PROGRAM, harness.quendar_binary()]
    return harness.fixture_session(command=command, env={"TERM": "xterm-256color"})


def check_shell_gets_plain_keys(s):
    """Once the program has ended, the shell is not sent the reported form:
    Ctrl-Shift-H does not come as an Esc sequence."""
    s.wait_for_text("READY")
    s.send_keys("C-S-h")

    def shown_byte(rows):
        return next((r.strip() for r in rows if re.fullmatch(r"\s*[0-9a-f]{2}", r)), None)
    byte = shown_byte(s.wait_until(shown_byte, "the byte the shell got"))
    check(byte != "1b", "the shell still gets keys reported with their modifiers")
    check(s.wait_exit() == 0, "the shell did not end")


def test_keys_reported_with_modifiers_are_one_key_each():
    with reporting_session() as s:
        s.tmux("set-option", "-s", "extended-keys", "on")
        harness.to_main_menu(s)
        prompt = " " * 9 + harness.MAIN_MENU_PROMPT + "  "
        s.type("abc")
        s.wait_until(lambda rows: rows[18] == prompt + "abc", "the typed letters")
        # Alt-x as such a terminal sends it: a key without a character, refused;
        # neither an Esc that empties the entry nor typed characters.
        s.tmux("send-keys", "-t", harness.TARGET, "-H", *["%02x" % ord(c) for c in "\x1b[27;3;120~"])
        # Ctrl-Shift-H, which tmux sends in that form only when asked: Ctrl-H, a Backspace.
        s.send_keys("C-S-h")
        s.wait_until(lambda rows: rows[18] == prompt + "ab", "Ctrl-Shift-H to erase the last letter")
        s.type("d")
        s.wait_until(lambda rows: rows[18] == prompt + "abd", "typing after the reported keys")
        s.send_keys("C-c")
        check_shell_gets_plain_keys(s)


def test_alt_with_a_letter_sent_as_esc_and_the_letter_is_one_key():
    # tmux sends Alt-s as Esc and "s" at once, as most terminals do.
    with harness.fixture_session() as s:
        s.wait_until(harness.welcome_complete, "the whole welcome screen")
        # It ends the welcome wait, and no "s" reaches the Main Menu's answer.
        s.send_keys("M-s")
        s.wait_for_text(harness.MAIN_MENU_PROMPT, row=harness.MAIN_MENU_PROMPT_ROW)
        prompt = " " * 9 + harness.MAIN_MENU_PROMPT + "  "
        s.type("abc")
        s.wait_until(lambda rows: rows[18] == prompt + "abc", "the typed letters")
        # In an entry it is refused: nothing erased, nothing typed.
        s.send_keys("M-x")
        s.type("d")
        s.wait_until(lambda rows: rows[18] == prompt + "abcd", "typing after Alt-x")
        # Esc typed on its own, then a letter, are still Esc and the letter.
        s.send_keys("Escape")
        s.wait_until(lambda rows: rows[18] == prompt.rstrip(), "Esc to empty the entry")
        s.type("s")
        s.wait_until(lambda rows: rows[18] == prompt + "s", "the letter after Esc")


def test_a_signal_that_ends_the_program_gives_the_shell_its_usual_keys():
    with reporting_session() as s:
        s.tmux("set-option", "-s", "extended-keys", "on")
        harness.to_main_menu(s)
        os.kill(harness.program_pid(s), signal.SIGQUIT)
        check_shell_gets_plain_keys(s)


if __name__ == "__main__":
    harness.run_tests([
        test_a_terminal_without_cursor_addressing_is_refused,
        test_lines_and_columns_in_the_environment_do_not_shrink_the_window,
        test_a_start_up_report_in_a_small_window_stays_visible,
        test_a_report_stays_on_the_screen_with_its_line_under_it,
        test_keys_reported_with_modifiers_are_one_key_each,
        test_alt_with_a_letter_sent_as_esc_and_the_letter_is_one_key,
        test_a_signal_that_ends_the_program_gives_the_shell_its_usual_keys,
    ])
