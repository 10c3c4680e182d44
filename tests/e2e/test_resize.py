"""End-to-end: the window made too small (60 x 20) and then 80 x 25 again
while Search Mode waits for its answer. The small window shows the size
notice instead of the screen; the full window shows the whole screen again,
and the keys typed meanwhile, and after, still reach the answer."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import SEARCH_MODE_PROMPT, check, to_search_mode  # noqa: E402

NOTICE = "QUENDAR needs 80 x 24; this window is 60 x 20."






def shows_notice(rows):
    """The pane shows the size notice and nothing else."""
    return " ".join(r for r in rows if r) == NOTICE


def test_resize_in_search_mode_shows_the_notice_then_the_whole_screen():
    def run(s):
        to_search_mode(s)
        s.type("s")  # half an answer
        before = s.wait_until(lambda rows: any(r.endswith(SEARCH_MODE_PROMPT + " s") for r in rows),
                              "the typed answer")
        cursor = s.cursor()

        s.resize(60, 20)
        rows = s.wait_until(shows_notice, "the size notice")
        check(not any("Search Mode" in r for r in rows), "the screen is drawn in a small window")

        s.resize(80, 25)
        s.wait_until(lambda rows: rows == before, "the whole screen as it was")
        check(s.cursor() == cursor, "the cursor moved: %r, not %r" % (s.cursor(), cursor))

        # The answer typed before the resize is still there and goes on working.
        s.send_keys("Enter")
        s.wait_for_text("What variables do you want to include?")
        s.type_line("math")
        rows = s.wait_for_text("The following search has resulted in")
        check(any(r.endswith(SEARCH_MODE_PROMPT) for r in rows), "no prompt after the search:\n" + "\n".join(rows))

    with_session(run)


def test_keys_typed_in_a_small_window_reach_the_answer():
    def run(s):
        to_search_mode(s)
        s.resize(60, 20)
        s.wait_until(shows_notice, "the size notice")
        # Typed while only the notice shows: the entry takes them all the same.
        s.type("s")
        s.send_keys("Enter")
        s.type_line("per")
        s.resize(80, 25)
        rows = s.wait_for_text("The following search has resulted in")
        check(any("PERFORM" in r for r in rows if "(" in r), "the selection is not shown:\n" + "\n".join(rows))
        check(not any("QUENDAR needs" in r for r in rows), "the notice stays in a large window")

    with_session(run)


def with_session(test):
    """Runs test(session) on the default database in a fresh folder."""
    with harness.fixture_session() as s:
        test(s)


if __name__ == "__main__":
    harness.skip_without_tmux()
    harness.run_tests([
        test_resize_in_search_mode_shows_the_notice_then_the_whole_screen,
        test_keys_typed_in_a_small_window_reach_the_answer,
    ])
