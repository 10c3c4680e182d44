"""End-to-end: printed copies as jobs. A read-only database shared by a
user who cannot write it, with the printer in a folder of its own; a copy
in the file at every pause; two sessions printing into one file at once; a
copy held up by another program's lock, and the program stopped meanwhile;
a printer file removed between two copies; copies piped to a command, one
that fails and one that is not there."""

import contextlib
import fcntl
import glob
import os
import re
import shutil
import stat
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import fixture_db  # noqa: E402
import harness  # noqa: E402
from harness import new_search, check  # noqa: E402

PRINT_QUESTION = "Do you want to print a copy? (YES or [NO])"
END_OF_LISTING = "End of listing.  Push any key to return to search menu."
END_OF_PAGE = "End of information. Type any key to return."
UNPRIVILEGED = 65534  # nobody, on Debian

LONG_LISTING = [fixture_db.Finding("L%03d" % n, "A", str(n), "Finding number %d of a long listing, "
                                   "printed by two sessions at once." % n, [2, 14])
                for n in range(1, 16)]


def search_math(s):
    harness.to_search_mode(s)
    new_search(s, "math")


def list_with_copy(s, answer):
    """From Search Mode with a result: the listing, printed, to its closing prompt."""
    s.type_line("L")
    s.wait_for_text(PRINT_QUESTION)
    s.type_line(answer)
    return list_to_its_end(s)


def last_finding_shown(rows):
    """The highest listing position on the screen, 0 when none is."""
    shown = [int(m.group(1)) for m in (re.match(r"^ +(\d+)\.  ", r) for r in rows) if m]
    return max(shown, default=0)


def list_to_its_end(s):
    """Goes on at every pause of a listing to its closing prompt; each pause
    is answered once, when the screen shows findings after the last one."""
    answered = 0
    while True:
        rows = s.wait_until(lambda r: any(END_OF_LISTING in x for x in r)
                            or (any("Type 'S' to stop" in x for x in r) and last_finding_shown(r) > answered),
                            "a new pause or the end of the listing")
        if any(END_OF_LISTING in x for x in rows):
            return rows
        answered = last_finding_shown(rows)
        s.type_line("")


def page_with_copy(s, key):
    """From Search Mode: help page R printed, then back."""
    s.type_line(key)
    s.wait_for_text(PRINT_QUESTION)
    s.type_line("y")
    s.wait_for_text(END_OF_PAGE)
    s.type("x")
    s.wait_for_text(harness.SEARCH_MODE_PROMPT)


def session_copies(command, folder, env=None):
    """One session: a listing with a copy and a printed help page."""
    with harness.Session(folder, command=command, env=env) as s:
        search_math(s)
        list_with_copy(s, "y")
        s.type("x")
        s.wait_for_text(harness.SEARCH_MODE_PROMPT)
        page_with_copy(s, "R")
        check(s.running(), "the program ended:\n" + s.screen())


def can_run_unprivileged(binary):
    """Whether the built program can be run as the unprivileged user."""
    if os.geteuid() != 0 or shutil.which("setpriv") is None:
        return False
    probe = subprocess.run(["setpriv", "--reuid=%d" % UNPRIVILEGED, "--regid=%d" % UNPRIVILEGED,
                            "--clear-groups", binary, "--version"], capture_output=True)
    return probe.returncode == 0


def make_read_only(folder):
    for name in os.listdir(folder):
        os.chmod(os.path.join(folder, name), 0o444)
    os.chmod(folder, 0o555)


def test_read_only_database_gives_the_same_copy():
    binary = harness.quendar_binary()
    unprivileged = can_run_unprivileged(binary)
    if not unprivileged and os.geteuid() == 0:
        harness.skip("setpriv cannot run the program as nobody")
    with harness.fixture_folder() as writable, harness.fixture_folder() as shared:
        # The reference: the program in the database's own folder, as always.
        session_copies([binary], writable)
        with open(os.path.join(writable, "PRINTER.TXT"), "rb") as f:
            reference = f.read()

        make_read_only(shared)
        before = {name: os.stat(os.path.join(shared, name)).st_mtime_ns for name in os.listdir(shared)}
        spool = tempfile.mkdtemp(prefix="quendar-spool-")
        home = tempfile.mkdtemp(prefix="quendar-home-")
        try:
            command = [binary, "-d", shared, "-p", os.path.join(spool, "PRINTER.TXT")]
            if unprivileged:
                os.chown(spool, UNPRIVILEGED, UNPRIVILEGED)
                os.chown(home, UNPRIVILEGED, UNPRIVILEGED)
                command = unprivileged_prefix() + command
            # The session starts in a folder of its own, where it may write.
            session_copies(command, home, env={"HOME": home})
            with open(os.path.join(spool, "PRINTER.TXT"), "rb") as f:
                copy = f.read()
            check(copy == reference, "the copies differ: %d bytes against %d" % (len(copy), len(reference)))
            after = {name: os.stat(os.path.join(shared, name)).st_mtime_ns for name in os.listdir(shared)}
            check(after == before, "the database folder changed")
            check(os.listdir(home) == [], "the session's folder got %r" % os.listdir(home))
        finally:
            os.chmod(shared, 0o755)
            shutil.rmtree(spool, ignore_errors=True)
            shutil.rmtree(home, ignore_errors=True)


def test_a_missing_record_file_in_a_read_only_folder_is_write_protect():
    binary = harness.quendar_binary()
    prefix = []
    if os.geteuid() == 0:
        if not can_run_unprivileged(binary):
            harness.skip("setpriv cannot run the program as nobody")
        prefix = unprivileged_prefix()
    with harness.fixture_folder(omit=["DBFIND.DAT"], prepare=make_read_only) as db:
        here = tempfile.mkdtemp(prefix="quendar-here-")
        try:
            os.chmod(here, 0o777)
            with harness.Session(here, command=prefix + [binary, "-d", db]) as s:
                search_math(s)
                s.type_line("L")
                status = s.wait_exit()
                rows = s.history()
                check(status == 1, "exit status %d" % status)
                check(any(r.startswith("Disk Write Protect in line ") for r in rows), "no report:\n" + "\n".join(rows))
                line = "quendar: DBFIND.DAT: missing, and it cannot be made in %s, which may not be written" % db
                check(rows[-1] == line, "no line %r at the end:\n%s" % (line, "\n".join(rows)))
            check(not os.path.exists(os.path.join(db, "DBFIND.DAT")), "DBFIND.DAT was made")
        finally:
            os.chmod(db, 0o755)
            shutil.rmtree(here, ignore_errors=True)


def test_two_sessions_printing_at_once_give_two_whole_copies():
    with harness.fixture_folder(findings=LONG_LISTING) as db:
        spool = tempfile.mkdtemp(prefix="quendar-spool-")
        try:
            single = os.path.join(spool, "SINGLE.TXT")
            shared = os.path.join(spool, "SHARED.TXT")
            with harness.Session(db, command=[harness.quendar_binary(), "-p", single]) as s:
                search_math(s)
                list_with_copy(s, "y")
            with open(single, "rb") as f:
                one_copy = f.read()
            pages = (len(LONG_LISTING) + 8) // 9
            check(one_copy.count(b"\r\n") == pages * 66, "one copy has %d lines" % one_copy.count(b"\r\n"))

            command = [harness.quendar_binary(), "-p", shared]
            with harness.Session(db, command=command) as a, harness.Session(db, command=command) as b:
                for s in (a, b):
                    search_math(s)
                    s.type_line("L")
                    s.wait_for_text(PRINT_QUESTION)
                # The first session's copy is under way, held at a pause...
                a.type_line("y")
                a.wait_for_text("Type 'S' to stop")
                # ...while the second one prints its own from start to end:
                # the pause holds it up for no time at all.
                b.type_line("y")
                list_to_its_end(b)
                check(a.running() and b.running(), "a session ended")
                list_to_its_end(a)
            with open(shared, "rb") as f:
                both = f.read()
            check(both == one_copy + one_copy,
                  "the file is not two whole copies (%d bytes, one copy is %d)" % (len(both), len(one_copy)))
        finally:
            shutil.rmtree(spool, ignore_errors=True)


def printed(path):
    """The printer file's bytes, empty when there is none."""
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""


def findings_in(copy):
    """The numbers of the long listing's findings a copy holds."""
    return [int(n) for n in re.findall(rb"Finding number (\d+) of", copy)]


@contextlib.contextmanager
def lock_held(path):
    """The printer file's lock held by another program while the block runs;
    yields a function that lets it go early."""
    with open(path, "ab") as f:
        fcntl.flock(f, fcntl.LOCK_EX)

        def let_go():
            fcntl.flock(f, fcntl.LOCK_UN)
        yield let_go


def start_listing_with_copy(s):
    """From the start: the long listing with a copy, to its first pause."""
    search_math(s)
    s.type_line("L")
    s.wait_for_text(PRINT_QUESTION)
    s.type_line("y")
    s.wait_for_text("Type 'S' to stop")


def test_a_copy_is_in_the_file_at_every_pause():
    with harness.fixture_session(findings=LONG_LISTING) as s:
        path = os.path.join(s.folder, "PRINTER.TXT")
        start_listing_with_copy(s)
        check(findings_in(printed(path)) == [1, 2, 3], "at the first pause the file holds %r"
              % findings_in(printed(path)))
        # Whatever ends the program now, what it printed stays printed.
        os.kill(harness.program_pid(s), signal.SIGKILL)
        s.wait_exit()
        check(findings_in(printed(path)) == [1, 2, 3], "after kill -9 the file holds %r"
              % findings_in(printed(path)))


def test_a_copy_held_up_by_another_lock_is_gathered_until_it_is_let_go():
    with harness.fixture_session(findings=LONG_LISTING) as s:
        path = os.path.join(s.folder, "PRINTER.TXT")
        with lock_held(path) as let_go:
            start_listing_with_copy(s)
            check(printed(path) == b"", "the file was written while another program held it")
            let_go()
            s.type_line("")
            s.wait_until(lambda rows: last_finding_shown(rows) == 6 and any("Type 'S' to stop" in r for r in rows),
                         "the second pause")
            check(findings_in(printed(path)) == list(range(1, 7)),
                  "once let go the file holds %r" % findings_in(printed(path)))
            list_to_its_end(s)
        copy = printed(path)
        pages = (len(LONG_LISTING) + 8) // 9
        check(findings_in(copy) == list(range(1, len(LONG_LISTING) + 1)) and copy.count(b"\r\n") == pages * 66,
              "the copy is not whole: %r, %d lines" % (findings_in(copy), copy.count(b"\r\n")))


def test_a_stop_while_a_copy_is_held_up_ends_at_once_and_keeps_it():
    # Each way to stop the program, and the exit status it gives.
    ways = [
        ("Ctrl-C", lambda s: s.send_keys("C-c"), 0),
        ("SIGTERM", lambda s: os.kill(harness.program_pid(s), signal.SIGTERM), 128 + signal.SIGTERM),
        ("SIGHUP", lambda s: os.kill(harness.program_pid(s), signal.SIGHUP), 128 + signal.SIGHUP),
    ]
    for name, stop, expected in ways:
        with harness.fixture_session(findings=LONG_LISTING) as s:
            path = os.path.join(s.folder, "PRINTER.TXT")
            with lock_held(path):
                start_listing_with_copy(s)
                started = time.monotonic()
                stop(s)
                # Well within the printer's time limit of five seconds.
                status = s.wait_exit(timeout=3)
                took = time.monotonic() - started
                check(status == expected, "%s: exit status %d" % (name, status))
                check(took < 2.5, "%s: the program took %.1f s to end" % (name, took))
                check(findings_in(printed(path)) == [1, 2, 3], "%s: the file holds %r"
                      % (name, findings_in(printed(path))))


def test_the_printer_encoding_is_the_code_page_unless_utf8_is_asked():
    # The finding's e-acute is code 0x82 of the code page.
    findings = [fixture_db.Finding("C001", "A", "1", "Pupils in the caf\x82 read more.", [2])]
    ways = [
        ("the default", [], {}, b"caf\x82"),
        ("--printer-encoding utf-8", ["--printer-encoding", "utf-8"], {}, "caf\u00e9".encode()),
        ("QUENDAR_PRINTER_ENCODING", [], {"QUENDAR_PRINTER_ENCODING": "utf-8"}, "caf\u00e9".encode()),
    ]
    for name, args, env, word in ways:
        with harness.fixture_session(command=[harness.quendar_binary()] + args, env=env, findings=findings) as s:
            search_math(s)
            list_with_copy(s, "y")
            copy = printed(os.path.join(s.folder, "PRINTER.TXT"))
            check(word + b" read more." in copy, "%s: the copy holds %r" % (name, copy[:300]))


def test_printer_file_removed_between_two_copies():
    with harness.fixture_session() as s:
        path = os.path.join(s.folder, "PRINTER.TXT")
        harness.to_search_mode(s)
        page_with_copy(s, "R")
        with open(path, "rb") as f:
            first = f.read()
        os.rename(path, os.path.join(s.folder, "SENT.TXT"))
        page_with_copy(s, "R")
        with open(path, "rb") as f:
            second = f.read()
        check(second == first, "the second copy is not a whole copy of its own")
        os.remove(path)
        page_with_copy(s, "R")
        check(os.path.exists(path), "no new PRINTER.TXT after it was removed")
        with open(os.path.join(s.folder, "SENT.TXT"), "rb") as f:
            check(f.read() == first, "the moved file changed")


def test_copies_piped_to_a_command_are_one_run_each():
    spool = tempfile.mkdtemp(prefix="quendar-spool-")
    try:
        command = "|cat > %s/copy-$$" % spool
        with harness.fixture_session(command=[harness.quendar_binary(), "-p", command]) as s:
            search_math(s)
            list_with_copy(s, "y")
            s.type("x")
            s.wait_for_text(harness.SEARCH_MODE_PROMPT)
            page_with_copy(s, "R")
            check(s.running(), "the program ended")
        copies = sorted(glob.glob(os.path.join(spool, "copy-*")), key=os.path.getmtime)
        check(len(copies) == 2, "%d runs of the command" % len(copies))
        with open(copies[0], "rb") as f:
            listing = f.read()
        with open(copies[1], "rb") as f:
            page = f.read()
        check(listing.count(b"\r\n") == 66 and b"Nine-year-olds" in listing, "the listing's copy is not whole")
        check(page.count(b"\r\n") == 66 and b"This is page HG." in page, "the page's copy is not whole")
    finally:
        shutil.rmtree(spool, ignore_errors=True)


def unprivileged_prefix():
    """The command prefix that runs the program as the unprivileged user."""
    return ["setpriv", "--reuid=%d" % UNPRIVILEGED, "--regid=%d" % UNPRIVILEGED, "--clear-groups"]


def check_printer_failure(printer, report, said, prefix=()):
    """A copy to `printer` ends the program with `report`, and the line on
    standard error names the destination and what it said."""
    command = list(prefix) + [harness.quendar_binary(), "-p", printer]
    with harness.fixture_session(command=command, prepare=make_read_only) as s:
        harness.to_search_mode(s)
        s.type_line("R")
        s.wait_for_text(PRINT_QUESTION)
        s.type_line("y")
        status = s.wait_exit()
        rows = s.history()
        screen = "\n".join(rows)
        check(status == 1, "exit status %d" % status)
        check(any(r.startswith(report + " in line ") for r in rows), "no report %r:\n%s" % (report, screen))
        line = "quendar: printer " + printer + ": " + said
        check(rows[-1].startswith(line), "no line %r at the end:\n%s" % (line, screen))


def test_a_failing_command_is_a_device_fault():
    check_printer_failure("|echo offline >&2; exit 1", "Device Fault", "exit status 1: offline")


def test_a_missing_command_is_device_unavailable():
    check_printer_failure("|no-such-spooler-here -d office", "Device Unavailable", "exit status 127")


def test_a_printer_file_that_cannot_be_written():
    binary = harness.quendar_binary()
    prefix = []
    if os.geteuid() == 0:
        # Root writes anywhere: the program runs as a user who may not.
        if not can_run_unprivileged(binary):
            harness.skip("setpriv cannot run the program as nobody")
        prefix = unprivileged_prefix()
    folder = tempfile.mkdtemp(prefix="quendar-spool-")
    try:
        os.chmod(folder, 0o555)
        check_printer_failure(os.path.join(folder, "PRINTER.TXT"), "Device Unavailable",
                              "Permission denied: the folder %s may not be written (use -p DEST or QUENDAR_PRINTER)"
                              % os.path.realpath(folder), prefix)
    finally:
        os.chmod(folder, stat.S_IRWXU)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    harness.skip_without_tmux()
    harness.run_tests([
        test_read_only_database_gives_the_same_copy,
        test_a_missing_record_file_in_a_read_only_folder_is_write_protect,
        test_a_copy_is_in_the_file_at_every_pause,
        test_two_sessions_printing_at_once_give_two_whole_copies,
        test_a_copy_held_up_by_another_lock_is_gathered_until_it_is_let_go,
        test_a_stop_while_a_copy_is_held_up_ends_at_once_and_keeps_it,
        test_the_printer_encoding_is_the_code_page_unless_utf8_is_asked,
        test_printer_file_removed_between_two_copies,
        test_copies_piped_to_a_command_are_one_run_each,
        test_a_failing_command_is_a_device_fault,
        test_a_missing_command_is_device_unavailable,
        test_a_printer_file_that_cannot_be_written,
    ])
