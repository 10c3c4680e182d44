"""End-to-end: a change of window size at an unchanged size (SIGWINCH sent
to the program, as quendar-web does when a page comes back) has the
program paint its whole screen again from a cleared terminal, and ask the
terminal once more for keys reported with their modifiers. Run on a bare
pseudo-terminal, so that every byte the program writes is seen."""

import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import check  # noqa: E402

REPORT_MODIFIERS = b"\x1b[>4;2m"
CLEAR = b"\x1b[2J"


def read_until(fd, seen, wanted, timeout=harness.DEFAULT_TIMEOUT):
    """Reads the program's output into `seen` until every byte string of
    `wanted` is in it; fails after `timeout` seconds."""
    end = time.monotonic() + timeout
    while not all(w in seen for w in wanted):
        left = end - time.monotonic()
        check(left > 0, "timed out waiting for %r in %r" % (wanted, bytes(seen[-400:])))
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                chunk = b""
            check(chunk, "the program ended: %r" % bytes(seen[-400:]))
            seen += chunk


def test_a_resize_at_the_same_size_repaints_the_whole_screen():
    with harness.fixture_folder() as folder:
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(folder)
            os.environ.update({"TERM": "xterm-256color", "LANG": harness.utf8_locale(),
                               "LC_ALL": harness.utf8_locale()})
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", harness.ROWS, harness.COLUMNS, 0, 0))
            os.execv(harness.quendar_binary(), [harness.quendar_binary()])
        try:
            first = bytearray()
            read_until(fd, first, [b"WELCOME TO THE", REPORT_MODIFIERS])
            os.kill(pid, signal.SIGWINCH)
            again = bytearray()
            read_until(fd, again, [CLEAR, b"WELCOME TO THE", REPORT_MODIFIERS])
            check(again.index(CLEAR) < again.rindex(b"WELCOME TO THE"), "the screen was not cleared first")
        finally:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            os.close(fd)


if __name__ == "__main__":
    harness.run_tests([test_a_resize_at_the_same_size_repaints_the_whole_screen])
