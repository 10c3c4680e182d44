"""End-to-end: every signal whose default action ends the process, sent
from outside while the program waits at a prompt. Each gives the terminal
back first, exactly as it was before the program started (`stty -a` before
and after), with the normal screen and the cursor shown, and then ends the
program with the signal's own status."""

import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import check, program_pid, welcome_complete  # noqa: E402

ENDING_SIGNALS = [
    signal.SIGQUIT, signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM, signal.SIGVTALRM, signal.SIGPROF,
    signal.SIGXCPU, signal.SIGXFSZ, signal.SIGPWR, signal.SIGSYS, signal.SIGTRAP, signal.SIGIO,
    signal.SIGSTKFLT, signal.SIGRTMIN, signal.SIGRTMIN + 5, signal.SIGRTMAX,
]


def name_of(sig):
    try:
        return signal.Signals(sig).name
    except ValueError:
        return "signal %d" % sig


def end_with_signal(folder, command, sig):
    """Sends `sig` at the Main Menu's entry; fails with one line saying what went wrong."""
    what = "after %s at the Main Menu" % name_of(sig)
    with harness.Session(folder, command=command) as s:
        s.wait_until(welcome_complete, "the whole welcome screen")
        s.send_keys("Enter")
        s.wait_for_text("Type I or S and then hit the Carriage Return.", row=19)
        s.type("S")  # half an answer: the entry is running
        s.wait_for_text("Carriage Return.  S", row=19)
        os.kill(program_pid(s), sig)
        status = s.wait_exit()
        check(status == 128 + sig, "exit status %d %s" % (status, what))
        before, after = s.stty_before().split(), s.stty().split()
        check(before == after, "terminal settings changed %s: %s became %s"
              % (what, sorted(set(before) - set(after)), sorted(set(after) - set(before))))
        check(s.cursor_visible(), "the cursor is hidden " + what)
        check(not s.alternate_screen(), "the alternate screen is still on " + what)


def test_each_ending_signal_at_a_prompt_gives_the_terminal_back_as_it_was():
    # No core files: the signals that dump one would leave them behind.
    command = ["sh", "-c", 'ulimit -c 0 && exec "$0"', harness.quendar_binary()]
    failures = []
    with harness.fixture_folder() as folder:
        for sig in ENDING_SIGNALS:
            try:
                end_with_signal(folder, command, sig)
            except AssertionError as error:
                failures.append(str(error).split("\n")[0])
    check(not failures, "\n".join(failures))


if __name__ == "__main__":
    harness.skip_without_tmux()
    harness.run_tests([
        test_each_ending_signal_at_a_prompt_gives_the_terminal_back_as_it_was,
    ])
