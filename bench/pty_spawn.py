"""Starting a program in a pseudo-terminal of its own, the way a terminal
emulator does: a new session whose controlling terminal is the slave side,
80 x 25, TERM=xterm-256color, a UTF-8 locale.

The program is started with posix_spawn (no Python code runs between the
fork and the exec), so that the launcher adds as little as it can to a
start-up time and adds the same to every program measured.
"""

import fcntl
import os
import pty
import signal
import struct
import termios
import time

ROWS, COLS = 25, 80


def terminal_env(rows=ROWS, cols=COLS):
    return dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8",
                COLUMNS=str(cols), LINES=str(rows))


class Proc:
    """A started program: its pid and its exit status once reaped."""

    def __init__(self, pid):
        self.pid = pid
        self.returncode = None

    def poll(self):
        if self.returncode is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.returncode = os.waitstatus_to_exitcode(status)
        return self.returncode

    def wait(self, timeout=None):
        end = None if timeout is None else time.monotonic() + timeout
        while self.poll() is None:
            if end is not None and time.monotonic() > end:
                raise TimeoutError("pid %d still running" % self.pid)
            time.sleep(0.002)
        return self.returncode

    def kill_for_usage(self):
        """Kills the program and reaps it: the CPU seconds it used (user and
        system), which a busy machine distorts far less than elapsed time."""
        self.kill()
        _pid, status, usage = os.wait4(self.pid, 0)
        self.returncode = os.waitstatus_to_exitcode(status)
        return usage.ru_utime + usage.ru_stime

    def kill(self):
        if self.returncode is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def open_pty(rows=ROWS, cols=COLS, typed_ahead=b""):
    """A master descriptor and the slave's path: the window size set, no
    echo or line editing by the line discipline (so a key typed ahead
    shows nothing), `typed_ahead` already waiting to be read."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
    attrs = termios.tcgetattr(slave)
    attrs[3] &= ~(termios.ECHO | termios.ICANON)
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    path = os.ttyname(slave)
    if typed_ahead:
        os.write(master, typed_ahead)
    # The child opens the slave by name; this side keeps it open until the
    # child has it, so the terminal never loses its settings in between.
    return master, slave, path


def spawn(program, folder, master_slave_path, env=None, args=()):
    """Starts `program` in `folder` on the slave side; returns (Proc, start
    time by time.perf_counter just before the spawn). The slave descriptor
    of this side is closed once the child runs."""
    master, slave, path = master_slave_path
    actions = [
        # A session leader opening a terminal without O_NOCTTY makes it its
        # controlling terminal.
        (os.POSIX_SPAWN_OPEN, 0, path, os.O_RDWR, 0),
        (os.POSIX_SPAWN_DUP2, 0, 1),
        (os.POSIX_SPAWN_DUP2, 0, 2),
        (os.POSIX_SPAWN_CLOSE, master),
        (os.POSIX_SPAWN_CLOSE, slave),
    ]
    cwd = os.getcwd()
    os.chdir(folder)
    try:
        start = time.perf_counter()
        pid = os.posix_spawn(program, [program, *args], env or terminal_env(), file_actions=actions,
                             setsid=True)
    finally:
        os.chdir(cwd)
    os.close(slave)
    return Proc(pid), start
