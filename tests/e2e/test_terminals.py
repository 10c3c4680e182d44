"""End-to-end: the terminals QUENDAR accepts. One without cursor addressing
(TERM=dumb) is refused with a message and status 2; LINES and COLUMNS in the
environment do not replace the window's real size; a fatal report at
start-up in a window too small for the screen is still there after the end."""

import os
import re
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


if __name__ == "__main__":
    harness.run_tests([
        test_a_terminal_without_cursor_addressing_is_refused,
        test_lines_and_columns_in_the_environment_do_not_shrink_the_window,
        test_a_start_up_report_in_a_small_window_stays_visible,
    ])
