"""Runs the built quendar in a private tmux server at 80 x 25 for the
end-to-end tests: start it in a folder, type keys, wait for texts on the
pane, read the pane as 25 rows, and, once the program has ended, read the
exit status and the terminal modes that `stty -a` saw in the pane before
and after the program.

    with harness.Session(folder) as s:
        s.wait_for_text("WELCOME TO THE")
        s.send_keys("Enter")
        rows = s.rows()

or, in a fresh fixture folder that is removed afterwards:

    with harness.fixture_session(omit=["JINT.BIN"]) as s:
        status = s.wait_exit()
"""

import contextlib
import functools
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import uuid

import fixture_db

ROWS = 25
COLUMNS = 80
TARGET = "=q:"  # the one pane of the private server's session "q"
DEFAULT_TIMEOUT = 15.0

# How often the pane is looked at while waiting; a wait ends as soon as what
# it waits for is there.
POLL_INTERVAL = 0.02


# The exit status of a script whose cases could not run here; ctest reports
# it as a skip (SKIP_RETURN_CODE in tests/CMakeLists.txt).
SKIP_STATUS = 77


class Skipped(Exception):
    """Raised by a case that cannot run on this machine; says why."""


def skip(reason):
    """Ends the running case as skipped, for `reason`."""
    raise Skipped(reason)


def skip_without_tmux():
    """Ends the test script as skipped, and says why, when tmux is missing."""
    if shutil.which("tmux") is None:
        print("SKIPPED: tmux is not installed; the end-to-end tests need it.")
        sys.exit(SKIP_STATUS)


def quendar_binary():
    """The program under test, from QUENDAR_BIN (set by ctest)."""
    path = os.environ.get("QUENDAR_BIN")
    if not path:
        build = os.environ.get("QUENDAR_BUILD", "")
        path = os.path.join(build, "quendar") if build else ""
    if not path or not os.access(path, os.X_OK):
        raise RuntimeError("QUENDAR_BIN does not name the built quendar: %r" % path)
    return os.path.abspath(path)


@functools.lru_cache(maxsize=None)
def utf8_locale():
    """A UTF-8 locale for the pane, so that the code page's glyphs show."""
    try:
        names = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    except OSError:
        names = []
    for name in ("C.UTF-8", "C.utf8", "en_US.UTF-8", "en_US.utf8"):
        if name in names:
            return name
    return "C.UTF-8"


class WaitTimeout(AssertionError):
    """A wait that ran out; the message shows the pane as it stood."""


class Session:
    """One program run in a tmux pane of its own server.

    The pane runs a small wrapper: the command, then its exit status and the
    output of `stty -a` (run on the pane's terminal) into files, then an idle
    wait, so the pane, and the last screen, stay to be looked at.
    """

    def __init__(self, folder, command=None, env=None, width=COLUMNS, height=ROWS):
        skip_without_tmux()
        self.folder = os.path.abspath(folder)
        self.command = command if command is not None else [quendar_binary()]
        self.socket = "quendar-e2e-" + uuid.uuid4().hex[:12]
        self.work = tempfile.mkdtemp(prefix="quendar-e2e-")
        self.status_file = os.path.join(self.work, "status")
        self.stty_file = os.path.join(self.work, "stty")
        self.stty_before_file = os.path.join(self.work, "stty-before")
        self.width = width
        self.height = height
        self.extra_env = dict(env or {})
        self.started = False
        self.socket_path = None

    # -- tmux ------------------------------------------------------------

    def tmux(self, *args, check=True):
        """Runs one tmux command against this session's private server."""
        env = dict(os.environ)
        env.pop("TMUX", None)
        env["LANG"] = utf8_locale()
        result = subprocess.run(["tmux", "-u", "-L", self.socket, "-f", os.devnull] + list(args),
                                capture_output=True, text=True, env=env)
        if check and result.returncode != 0:
            raise RuntimeError("tmux %s failed: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def start(self):
        wrapper = os.path.join(self.work, "run.sh")
        with open(wrapper, "w") as f:
            f.write("#!/bin/sh\n")
            # LC_ALL too: one inherited from the caller would override LANG.
            env = {"LANG": utf8_locale(), "LC_ALL": utf8_locale()}
            env.update(self.extra_env)
            for key, value in env.items():
                f.write("export %s=%s\n" % (key, shlex.quote(value)))
            f.write("stty -a > %s 2>&1\n" % shlex.quote(self.stty_before_file))
            f.write("%s\n" % " ".join(shlex.quote(a) for a in self.command))
            f.write("status=$?\n")
            f.write("stty -a > %s 2>&1\n" % shlex.quote(self.stty_file))
            # The status file appears last, whole: its presence means both are ready.
            f.write("echo $status > %s.tmp\n" % shlex.quote(self.status_file))
            f.write("mv %s.tmp %s\n" % (shlex.quote(self.status_file), shlex.quote(self.status_file)))
            f.write("exec sleep 100000\n")
        os.chmod(wrapper, 0o755)
        self.tmux("new-session", "-d", "-s", "q", "-x", str(self.width), "-y", str(self.height),
                  "-c", self.folder, shlex.quote(wrapper))
        self.started = True
        self.socket_path = self.display("#{socket_path}")
        return self

    def close(self):
        if self.started:
            self.tmux("kill-server", check=False)
            self.started = False
            # The server leaves its socket behind when killed.
            if self.socket_path:
                try:
                    os.unlink(self.socket_path)
                except OSError:
                    pass
        shutil.rmtree(self.work, ignore_errors=True)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.close()
        return False

    # -- input -----------------------------------------------------------

    def send_keys(self, *keys):
        """Sends tmux key names (Enter, Escape, Left, C-c, F1) or plain words."""
        self.tmux("send-keys", "-t", TARGET, *keys)

    def type(self, text):
        """Types `text` literally, character by character."""
        self.tmux("send-keys", "-t", TARGET, "-l", text)

    def type_line(self, text):
        self.type(text)
        self.send_keys("Enter")

    def resize(self, width, height):
        self.tmux("resize-window", "-t", TARGET, "-x", str(width), "-y", str(height))
        self.width, self.height = width, height

    # -- output ----------------------------------------------------------

    def rows(self):
        """The pane as a list of its rows (25 at 80 x 25), trailing blanks removed."""
        text = self.tmux("capture-pane", "-p", "-t", TARGET)
        lines = [line.rstrip() for line in text.split("\n")]
        return (lines + [""] * self.height)[:self.height]

    def screen(self):
        return "\n".join(self.rows())

    def history(self):
        """All the pane has shown, the rows scrolled off its top included,
        with a line that wrapped over rows joined again; up to its last
        written row. After the program's end this is its last screen, then
        what was written after it (the line on standard error)."""
        text = self.tmux("capture-pane", "-p", "-J", "-S", "-", "-t", TARGET)
        lines = [line.rstrip() for line in text.split("\n")]
        while lines and lines[-1] == "":
            lines.pop()
        return lines

    def text_at(self, row, column, length):
        """The text at row, column (both counted from 1), `length` characters."""
        line = self.rows()[row - 1].ljust(column - 1 + length)
        return line[column - 1:column - 1 + length]

    def display(self, fmt):
        """A tmux format of the pane, e.g. #{cursor_flag} or #{alternate_on}."""
        return self.tmux("display-message", "-p", "-t", TARGET, fmt).strip()

    def cursor(self):
        """The cursor as (row, column), counted from 1."""
        x, y = self.display("#{cursor_x} #{cursor_y}").split()
        return int(y) + 1, int(x) + 1

    def cursor_visible(self):
        return self.display("#{cursor_flag}") == "1"

    def alternate_screen(self):
        return self.display("#{alternate_on}") == "1"

    # -- waiting ---------------------------------------------------------

    def wait_until(self, condition, what, timeout=DEFAULT_TIMEOUT):
        """Looks at the pane until condition(rows) holds; fails after timeout."""
        deadline = time.monotonic() + timeout
        while True:
            rows = self.rows()
            if condition(rows):
                return rows
            if time.monotonic() > deadline:
                raise WaitTimeout("timed out waiting for %s; the pane shows:\n%s"
                                    % (what, "\n".join(rows)))
            time.sleep(POLL_INTERVAL)

    def wait_for_text(self, text, row=None, timeout=DEFAULT_TIMEOUT):
        """Waits until `text` is on the pane (on `row`, counted from 1, if given)."""
        if row is None:
            return self.wait_until(lambda rows: any(text in r for r in rows), repr(text), timeout)
        return self.wait_until(lambda rows: text in rows[row - 1], "%r on row %d" % (text, row), timeout)

    def wait_for_text_gone(self, text, timeout=DEFAULT_TIMEOUT):
        return self.wait_until(lambda rows: not any(text in r for r in rows),
                               "%r to go away" % text, timeout)

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        """Waits until the program has ended; returns its exit status."""
        deadline = time.monotonic() + timeout
        while not os.path.exists(self.status_file):
            if time.monotonic() > deadline:
                raise WaitTimeout("the program did not end; the pane shows:\n" + self.screen())
            time.sleep(POLL_INTERVAL)
        with open(self.status_file) as f:
            return int(f.read().strip())

    def running(self):
        return not os.path.exists(self.status_file)

    def stty(self):
        """What `stty -a` printed in the pane after the program ended."""
        self.wait_exit()
        with open(self.stty_file) as f:
            return f.read()

    def stty_before(self):
        """What `stty -a` printed in the pane just before the program started."""
        self.wait_exit()
        with open(self.stty_before_file) as f:
            return f.read()

    def stty_flags(self):
        """The settings of `stty -a` as a set of words ("icanon", "-echo", ...)."""
        return set(self.stty().replace(";", " ").split())


@contextlib.contextmanager
def fixture_folder(prepare=None, **db):
    """A new folder holding a fixture database (arguments as
    fixture_db.write_database), removed afterwards; prepare(folder), when
    given, changes its files first."""
    folder = fixture_db.make_folder(**db)
    try:
        if prepare is not None:
            prepare(folder)
        yield folder
    finally:
        shutil.rmtree(folder, ignore_errors=True)


@contextlib.contextmanager
def fixture_session(command=None, env=None, prepare=None, **db):
    """A started Session in a new fixture folder (as fixture_folder), closed
    and the folder removed afterwards; s.folder names the folder."""
    with fixture_folder(prepare, **db) as folder:
        with Session(folder, command=command, env=env) as s:
            yield s


def check(condition, message):
    """A test assertion that survives python -O."""
    if not condition:
        raise AssertionError(message)


# The prompts of the Main Menu, the Search Menu and Search Mode as the pane
# shows them (without the blanks after them), and their rows.
MAIN_MENU_PROMPT = "Type I or S and then hit the Carriage Return."
SEARCH_MENU_PROMPT = "A, B, C, S or Q?"
SEARCH_MODE_PROMPT = "S, A, D, L, R, or Q?"
MAIN_MENU_PROMPT_ROW = 19
SEARCH_MENU_PROMPT_ROW = 22
SEARCH_MODE_PROMPT_ROW = 22  # with an empty selection


def welcome_complete(rows):
    """The welcome screen is drawn down to its last contact line."""
    return rows[2][30:44] == "WELCOME TO THE" and rows[22].strip() != ""


def to_main_menu(s):
    """From the start to the Main Menu's prompt: the whole welcome screen,
    then a key; returns the rows then."""
    s.wait_until(welcome_complete, "the whole welcome screen")
    s.send_keys("Enter")
    return s.wait_for_text(MAIN_MENU_PROMPT, row=MAIN_MENU_PROMPT_ROW)


def to_search_menu(s):
    """From the start to the Search Menu's prompt (Main Menu "S")."""
    to_main_menu(s)
    s.type_line("S")
    return s.wait_for_text(SEARCH_MENU_PROMPT, row=SEARCH_MENU_PROMPT_ROW)


def to_search_mode(s):
    """From the start to the prompt of the empty Search Mode (Search Menu "S")."""
    to_search_menu(s)
    s.type_line("S")
    return s.wait_for_text(SEARCH_MODE_PROMPT, row=SEARCH_MODE_PROMPT_ROW)


def new_search(s, terms):
    """From Search Mode, a new search for `terms`; returns with its result shown."""
    s.type_line("S")
    s.wait_for_text("include?")
    s.type_line(terms)
    return s.wait_for_text("The following search has resulted in")


def program_pid(s):
    """The pid of quendar among the descendants of the pane's first process."""
    name = os.path.basename(quendar_binary())[:15]
    todo = [s.display("#{pane_pid}")]
    while todo:
        pid = todo.pop()
        try:
            with open("/proc/%s/comm" % pid) as f:
                if f.read().strip() == name:
                    return int(pid)
            with open("/proc/%s/task/%s/children" % (pid, pid)) as f:
                todo += f.read().split()
        except OSError:
            continue
    raise AssertionError("quendar is not running in the pane")


def check_cooked_while_stopped(s):
    """With the program stopped in an interactive shell's pane: the shell's
    terminal is in canonical mode with echo on."""
    s.type_line("stty -a | tr ' ;' '\\n\\n' | grep -x -e -icanon -e icanon -e -echo -e echo"
                " | sed s/^/mode:/")
    rows = s.wait_for_text("mode:echo")
    check("mode:icanon" in rows and "mode:echo" in rows, "not cooked while stopped:\n" + "\n".join(rows))


def run_tests(tests):
    """Runs the test functions named on the command line (ctest runs each
    case on its own), or all of them in order when none is named; reports
    each. Exits 1 when any failed, otherwise SKIP_STATUS when any was
    skipped, otherwise 0."""
    wanted = sys.argv[1:]
    known = {test.__name__ for test in tests}
    unknown = [name for name in wanted if name not in known]
    if unknown:
        print("no such case: %s" % ", ".join(unknown), file=sys.stderr)
        sys.exit(2)
    chosen = [test for test in tests if not wanted or test.__name__ in wanted]
    failed = skipped = 0
    for test in chosen:
        try:
            test()
            print("PASS", test.__name__)
        except Skipped as reason:
            skipped += 1
            print("SKIPPED", test.__name__ + ":", reason)
        except Exception as error:  # noqa: BLE001 - report every failure
            failed += 1
            print("FAIL", test.__name__)
            print("   ", str(error).replace("\n", "\n    "))
    print("%d passed, %d failed, %d skipped" % (len(chosen) - failed - skipped, failed, skipped))
    sys.exit(1 if failed else SKIP_STATUS if skipped else 0)
