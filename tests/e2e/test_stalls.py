"""End-to-end: the places where the program used to hang. Data files that
are pipes or devices are refused at once; a page that never ends and a
printer that accepts nothing (a pipe without a reader, or one whose reader
reads nothing) show what was written and end within a fraction of a second
of SIGTERM or SIGHUP, with the terminal given back."""

import fcntl
import os
import signal
import struct
import sys
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import new_search, check, program_pid, to_search_mode, welcome_complete  # noqa: E402

TITLE = "TOLV Information Retrieval System"
PRINT_QUESTION = "Do you want to print a copy?"
# Far below the printer's time limit of the build (5 s by default): a
# program that waits that limit out fails.
PROMPT_END = 2.0


def check_sane(s, what):
    flags = s.stty_flags()
    check("icanon" in flags and "echo" in flags and "-echo" not in flags,
          "the terminal was not given back " + what + ":\n" + s.stty())
    check(s.cursor_visible() and not s.alternate_screen(), "cursor or screen not given back " + what)


def ends_soon_after(s, sig, what):
    """Sends `sig` to the program; it must end within PROMPT_END seconds."""
    pid = program_pid(s)
    sent = time.monotonic()
    os.kill(pid, sig)
    status = s.wait_exit(timeout=PROMPT_END + 3)
    took = time.monotonic() - sent
    check(took < PROMPT_END, "%s took %.1f s to end the program %s" % (signal.Signals(sig).name, took, what))
    check(status == 128 + sig, "exit status %d %s" % (status, what))
    check_sane(s, what)


def to_page_a(s, copy):
    s.wait_until(welcome_complete, "the whole welcome screen")
    s.send_keys("Enter")
    s.wait_for_text("Type I or S and then hit the Carriage Return.", row=19)
    s.type_line("I")
    s.wait_for_text("(A)")
    s.type_line("A")
    s.wait_for_text(PRINT_QUESTION)
    s.type_line(copy)


def test_pipes_and_devices_as_data_files_are_refused_at_once():
    def make_fifo(path):
        os.mkfifo(path)

    def link_to_zero(path):
        os.symlink("/dev/zero", path)

    def reach_listing(s):
        to_search_mode(s)
        new_search(s, "math")
        s.type_line("L")

    cases = [(name, make) for name in ("JSUM.BIN", "JINT.BIN", "REFYR.BIN", "@HA.OVL", "DBFIND.DAT")
             for make in (make_fifo, link_to_zero)]
    for name, make in cases:
        what = "with %s made by %s" % (name, make.__name__)

        def prepare(folder, name=name, make=make):
            os.remove(os.path.join(folder, name))
            make(os.path.join(folder, name))

        with harness.fixture_session(prepare=prepare) as s:
            if name == "@HA.OVL":
                to_page_a(s, "")
            elif name == "DBFIND.DAT":
                reach_listing(s)
            status = s.wait_exit(timeout=10)
            rows = s.rows()
            check(status == 1, "exit status %d %s:\n%s" % (status, what, "\n".join(rows)))
            check(any(r.startswith("Bad file mode in line ") for r in rows),
                  "no Bad file mode report %s:\n%s" % (what, "\n".join(rows)))
            check_sane(s, what)


def test_a_page_that_never_ends_stops_at_once():
    def endless_page(folder):
        # A thousand million zero bytes, sparse: one empty line without end.
        with open(os.path.join(folder, "@HA.OVL"), "wb") as f:
            f.truncate(1_000_000_000)

    for sig in (signal.SIGTERM, signal.SIGHUP):
        with harness.fixture_session(prepare=endless_page) as s:
            to_page_a(s, "")
            s.wait_for_text(TITLE, row=1)
            time.sleep(0.2)  # well into the read
            check(s.running(), "the program ended by itself")
            ends_soon_after(s, sig, "while reading the endless page")


def test_a_printer_without_a_reader_shows_the_listing_and_stops_at_once():
    def printer_pipe(folder):
        os.mkfifo(os.path.join(folder, "PRINTER.TXT"))

    with harness.fixture_session(prepare=printer_pipe) as s:
        to_search_mode(s)
        new_search(s, "math")
        s.type_line("L")
        s.wait_for_text(PRINT_QUESTION)
        s.type_line("Y")
        # The cleared listing header is there while the printer holds it up.
        rows = s.wait_for_text_gone(PRINT_QUESTION, timeout=3)
        check(rows[0].startswith(TITLE), "no listing header while the printer waits:\n" + "\n".join(rows))
        check(s.running(), "the printer's time limit ran out already")
        ends_soon_after(s, signal.SIGTERM, "while the printer has no reader")


def test_a_printer_whose_reader_reads_nothing_stops_at_once():
    lines = ["title"] + ["Line %03d of a page long enough to fill a small pipe many times over." % n
                         for n in range(1, 301)]

    def long_page(folder):
        os.mkfifo(os.path.join(folder, "PRINTER.TXT"))
        with open(os.path.join(folder, "@HA.OVL"), "wb") as f:
            f.write(("\r\n".join(lines) + "\r\n").encode() + b"\x1a")

    with harness.fixture_session(prepare=long_page) as s:
        # A reader that never reads, of a pipe that holds one page of memory.
        reader = os.open(os.path.join(s.folder, "PRINTER.TXT"), os.O_RDONLY | os.O_NONBLOCK)
        try:
            fcntl.fcntl(reader, getattr(fcntl, "F_SETPIPE_SZ", 1031), 4096)
            to_page_a(s, "C")  # a continuous copy: no pauses

            def pipe_full(_rows):
                waiting = struct.unpack("i", fcntl.ioctl(reader, termios.FIONREAD, b"\0\0\0\0"))[0]
                return waiting >= 4096

            s.wait_until(pipe_full, "the printer pipe to fill", timeout=5)
            # What went to the printer is on the screen while it waits.
            rows = s.wait_for_text("Line 050 of a page", timeout=3)
            check(s.running(), "the program ended by itself:\n" + "\n".join(rows))
            ends_soon_after(s, signal.SIGTERM, "while the printer pipe is full")
        finally:
            os.close(reader)


if __name__ == "__main__":
    harness.skip_without_tmux()
    harness.run_tests([
        test_pipes_and_devices_as_data_files_are_refused_at_once,
        test_a_page_that_never_ends_stops_at_once,
        test_a_printer_without_a_reader_shows_the_listing_and_stops_at_once,
        test_a_printer_whose_reader_reads_nothing_stops_at_once,
    ])
