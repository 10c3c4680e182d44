"""End-to-end: the program told to stop (SIGTERM, SIGHUP) while it waits at
the welcome screen, at a menu and at a pause of the findings listing, and
stopped from outside (SIGTSTP) and continued in the middle of an answer. In
every case the terminal is given back sane: canonical mode and echo on, the
cursor shown, the normal screen; a stopped program gets it back whole."""

import os
import shlex
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import (SEARCH_MODE_PROMPT, check, check_cooked_while_stopped, program_pid,  # noqa: E402
                     to_main_menu, to_search_mode, welcome_complete)

PAUSE_PROMPT = "Type 'S' to stop, or press 'Carriage Return' to continue."
# PERFORMANCE DATA: five of the default findings, so the listing pauses after three.
PERFORMANCE = 8




def check_sane_terminal(flags, what):
    """Canonical mode and echo on, by the flags of `stty -a`."""
    check("icanon" in flags and "-icanon" not in flags, "not in canonical mode " + what)
    check("echo" in flags and "-echo" not in flags, "echo is off " + what)




# The places where the program waits, each reached from the start; each
# returns a text that must stay on the screen after the end.
def at_welcome(s):
    s.wait_until(welcome_complete, "the whole welcome screen")
    return "WELCOME TO THE"


def at_menu(s):
    to_main_menu(s)
    s.type("S")  # half an answer: the entry is running
    s.wait_for_text("Carriage Return.  S", row=19)
    return "Main Menu"


def at_listing_pause(s):
    to_search_mode(s)
    s.type_line("S")
    s.wait_for_text("include?")
    s.type_line(str(PERFORMANCE))
    s.wait_for_text("The following search has resulted in")
    s.type_line("L")
    s.wait_for_text("Do you want to print a copy?")
    s.type_line("")
    s.wait_for_text(PAUSE_PROMPT)
    return PAUSE_PROMPT


def test_stop_requests_end_the_program_and_give_the_terminal_back():
    with harness.fixture_folder() as folder:
        for place in (at_welcome, at_menu, at_listing_pause):
            for sig in (signal.SIGTERM, signal.SIGHUP):
                what = "after %s %s" % (signal.Signals(sig).name, place.__name__)
                with harness.Session(folder) as s:
                    stays = place(s)
                    os.kill(program_pid(s), sig)
                    status = s.wait_exit()
                    check(status == 128 + sig, "exit status %d %s" % (status, what))
                    rows = s.rows()
                    check(any(stays in r for r in rows),
                          "the last screen did not stay %s:\n%s" % (what, "\n".join(rows)))
                    check_sane_terminal(s.stty_flags(), what + ":\n" + s.stty())
                    check(s.cursor_visible(), "the cursor is hidden " + what)
                    check(not s.alternate_screen(), "the alternate screen is still on " + what)


def test_stop_requests_while_a_copy_goes_to_a_command():
    # The command writes its pid, then what it reads, and ends at the end of
    # its input; the program is told to stop at a pause of a printed listing.
    with harness.fixture_folder() as folder:
        for sig in (signal.SIGTERM, signal.SIGHUP):
            what = "after %s while printing to a command" % signal.Signals(sig).name
            copy = os.path.join(folder, "copy-%d" % sig)
            pid_file = os.path.join(folder, "pid-%d" % sig)
            printer = "|echo $$ > %s; exec cat > %s" % (shlex.quote(pid_file), shlex.quote(copy))
            with harness.Session(folder, command=[harness.quendar_binary(), "-p", printer]) as s:
                harness.to_search_mode(s)
                harness.new_search(s, str(PERFORMANCE))
                s.type_line("L")
                s.wait_for_text("Do you want to print a copy?")
                s.type_line("y")
                s.wait_for_text(PAUSE_PROMPT)
                os.kill(program_pid(s), sig)
                status = s.wait_exit()
                history = "\n".join(s.history())
                check(status == 128 + sig, "exit status %d %s:\n%s" % (status, what, history))
                check("terminate called" not in history, "the program crashed " + what + ":\n" + history)
                check_sane_terminal(s.stty_flags(), what + ":\n" + s.stty())
                check(s.cursor_visible() and not s.alternate_screen(), "the terminal was not given back " + what)
                with open(pid_file) as f:
                    command_pid = int(f.read())
                check(not os.path.exists("/proc/%d" % command_pid), "the command outlived the program " + what)
                with open(copy, "rb") as f:
                    printed = f.read()
                check(b"TOLV Information Retrieval System" in printed,
                      "the command did not get the copy so far %s: %r" % (what, printed[:200]))


def test_stop_and_continue_in_search_mode_redraws_the_whole_screen():
    def run(s):
        s.wait_for_text("$", row=1)
        s.type_line(shlex.quote(harness.quendar_binary()))
        to_search_mode(s)
        s.type("s")  # half an answer
        before = s.wait_until(lambda rows: any(r.endswith(SEARCH_MODE_PROMPT + " s") for r in rows),
                              "the typed answer")
        cursor = s.cursor()

        os.kill(program_pid(s), signal.SIGTSTP)
        s.wait_for_text("Stopped")
        check(not s.alternate_screen() and s.cursor_visible(), "the terminal was not given back while stopped")
        check_cooked_while_stopped(s)

        s.type_line("fg")
        after = s.wait_until(lambda rows: rows == before, "the whole screen as it was", timeout=10)
        check(s.alternate_screen(), "the screen was not taken again")
        check(s.cursor() == cursor, "the cursor moved: %r, not %r" % (s.cursor(), cursor))
        # The answer typed before the stop is still in the entry.
        s.send_keys("Enter")
        s.wait_for_text("include?")
        s.type_line("math")
        rows = s.wait_for_text("The following search has resulted in")
        check(not any("mode:" in r or "Stopped" in r for r in rows), "shell output left on the screen")
        check(after[0].startswith("TOLV Information Retrieval System"), after[0])

    with harness.fixture_session(command=["bash", "--norc", "--noprofile", "-i"], env={"PS1": "$ "}) as s:
        run(s)


def test_fatal_report_at_start_up_gives_the_terminal_back():
    # JSUM.BIN without its marker: "Bad file mode" before the welcome screen.
    def unmarked_index(folder):
        with open(os.path.join(folder, "JSUM.BIN"), "wb") as f:
            f.write(b"\x00" * 83)

    with harness.fixture_session(prepare=unmarked_index, omit=["JSUM.BIN"]) as s:
        status = s.wait_exit()
        check(status == 1, "exit status %d after the report" % status)
        # The last screen, with the line that the program writes under it.
        rows = s.history()
        check(rows[1].startswith("Bad file mode in line "), "no report on row 2:\n" + "\n".join(rows))
        check_sane_terminal(s.stty_flags(), "after the report:\n" + s.stty())
        check(s.cursor_visible() and not s.alternate_screen(), "the terminal was not given back")


if __name__ == "__main__":
    harness.skip_without_tmux()
    harness.run_tests([
        test_stop_requests_end_the_program_and_give_the_terminal_back,
        test_stop_requests_while_a_copy_goes_to_a_command,
        test_stop_and_continue_in_search_mode_redraws_the_whole_screen,
        test_fatal_report_at_start_up_gives_the_terminal_back,
    ])
