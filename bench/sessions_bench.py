#!/usr/bin/env python3
"""Many QUENDAR sessions at once, each in a pseudo-terminal of its own.

Every session is started with no key typed ahead and driven, as a user
would, past the welcome screen to the Search Menu, into Search Mode and
through one search; it then waits at the Search Mode prompt. With all of
them open and waiting:

  - memory of each session: resident (VmRSS) and unique to it (USS, the
    private clean and dirty pages of /proc/PID/smaps_rollup), the largest
    and the median;
  - CPU time and context switches (wake-ups) of all sessions together over
    a stretch of waiting;
  - key echo: a letter typed into one session at a time, round the sessions,
    until its echo has come back (then erased again), p50 and p99.

The screens are recognised in the byte stream with the escape sequences and
blanks taken out, so no screen emulator runs for each session.

Usage: sessions_bench.py [--json] [--sessions N] [--echoes N] BUILD_DIR
"""

import argparse
import json
import os
import re
import select
import selectors
import shutil
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import pty_spawn  # noqa: E402
from bench_db import choose_search_term, find_database  # noqa: E402

_ESCAPES = re.compile(rb"\x1b\[[0-9;?]*[ -/]*[@-~]|\x1b[()][0-9A-Za-z]|\x1b[=>78DEHMc]|[\x00-\x20\x7f]")


def squeeze(data):
    """The glyphs of a byte stream without escape sequences, controls or blanks."""
    return _ESCAPES.sub(b"", data)


def text(s):
    return squeeze(s.encode("latin-1"))


# (what to type, what the screen shows once the answer is in)
WELCOME = text("(QUENDAR)")
STEPS = [
    (b" ", text("Type I or S and then hit the Carriage Return.")),   # the Main Menu
    (b"s\r", text("A, B, C, S or Q?")),                               # the Search Menu
    (b"s\r", text("S, A, D, L, R, or Q?")),                           # Search Mode
    (b"s\r", text("What variables do you want to include?")),
]
RESULT = text("The following search has resulted in")
SEARCH_MODE_PROMPT = text("S, A, D, L, R, or Q?")


class Session:
    def __init__(self, program, folder, term):
        self.master_slave = pty_spawn.open_pty()
        self.master = self.master_slave[0]
        self.proc, self.start = pty_spawn.spawn(program, folder, self.master_slave)
        self.seen = b""        # squeezed output since the last answer
        self.step = -1         # -1: waiting for the welcome screen
        self.answers = [s[0] for s in STEPS] + [term.encode() + b"\r"]
        self.ready = False     # waiting at the Search Mode prompt after the search
        self.bytes = 0

    def expected(self):
        if self.step < 0:
            return [WELCOME]
        if self.step < len(STEPS):
            return [STEPS[self.step][1]]
        return [RESULT, SEARCH_MODE_PROMPT]

    def take(self, data):
        """New output; types the next answer once the screen it waits for shows."""
        self.bytes += len(data)
        self.seen += squeeze(data)
        if self.ready:
            return
        pos = 0
        for want in self.expected():
            pos = self.seen.find(want, pos)
            if pos < 0:
                return
            pos += len(want)
        self.step += 1
        self.seen = b""
        if self.step <= len(STEPS):
            os.write(self.master, self.answers[self.step])
        else:
            self.ready = True


def read_some(fd):
    try:
        return os.read(fd, 65536)
    except OSError:
        return b""


def drive_all(sessions, timeout):
    """Feeds every session's output until each waits after its search."""
    sel = selectors.DefaultSelector()
    by_fd = {}
    for s in sessions:
        sel.register(s.master, selectors.EVENT_READ)
        by_fd[s.master] = s
    end = time.monotonic() + timeout
    waiting = len(sessions)
    try:
        while waiting:
            if time.monotonic() > end:
                stuck = [s for s in sessions if not s.ready]
                raise TimeoutError("%d sessions never reached their search result (first at step %d)"
                                   % (len(stuck), stuck[0].step))
            for key, _ in sel.select(timeout=1.0):
                s = by_fd[key.fd]
                data = read_some(key.fd)
                if not data:
                    raise RuntimeError("session %d ended early" % s.proc.pid)
                was = s.ready
                s.take(data)
                if s.ready and not was:
                    waiting -= 1
    finally:
        sel.close()


def status_kib(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def unique_kib(pid):
    total = 0
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            if line.startswith(("Private_Clean:", "Private_Dirty:")):
                total += int(line.split()[1])
    return total


def cpu_and_switches(pids):
    ticks = switches = 0
    for pid in pids:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        ticks += int(fields[11]) + int(fields[12])
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                    switches += int(line.split()[1])
    return ticks, switches


def wait_output(fd, want, timeout=5.0):
    """Reads from fd until `want` (raw bytes; None: anything) has come; the
    time it came."""
    got = b""
    end = time.perf_counter() + timeout
    while True:
        left = end - time.perf_counter()
        if left <= 0:
            raise TimeoutError("no echo %r (got %r)" % (want, got[-80:]))
        if select.select([fd], [], [], left)[0]:
            got += read_some(fd)
            stamp = time.perf_counter()
            if want is None or want in got:
                return stamp


def drain(fd, quiet=0.002):
    while select.select([fd], [], [], quiet)[0]:
        if not read_some(fd):
            return


def echo_times(sessions, samples):
    """One key at a time, round the sessions: the time until its echo came."""
    times = []
    letters = b"xqzj"
    for i in range(samples):
        s = sessions[i % len(sessions)]
        key = letters[i % len(letters):i % len(letters) + 1]
        drain(s.master)
        sent = time.perf_counter()
        os.write(s.master, key)
        times.append((wait_output(s.master, key) - sent) * 1000)
        drain(s.master)
        os.write(s.master, b"\x08")
        wait_output(s.master, None)
    return times


def percentile(values, p):
    ordered = sorted(values)
    k = (len(ordered) - 1) * p / 100
    lo, hi = int(k), min(int(k) + 1, len(ordered) - 1)
    return ordered[lo] + (ordered[hi] - ordered[lo]) * (k - lo)


def end_all(sessions):
    for s in sessions:
        try:
            os.write(s.master, b"\x03")  # the interrupt key at a line entry ends the program
        except OSError:
            pass
    end = time.monotonic() + 10
    for s in sessions:
        try:
            s.proc.wait(timeout=max(0.1, end - time.monotonic()))
        except TimeoutError:
            s.proc.kill()
            s.proc.wait()
        os.close(s.master)


def measure(build, count=200, echoes=1000, idle=3.0, batch=25):
    program = os.path.abspath(os.path.join(build, "quendar"))
    if not os.access(program, os.X_OK):
        sys.exit("sessions_bench: no program at %s (build it first)" % program)
    folder, source = find_database(build)
    sessions = []
    try:
        term, matches, _total = choose_search_term(folder)
        started = time.perf_counter()
        for first in range(0, count, batch):
            group = [Session(program, folder, term) for _ in range(min(batch, count - first))]
            sessions += group
            drive_all(group, timeout=60)
        setup_s = time.perf_counter() - started
        pids = [s.proc.pid for s in sessions]
        for s in sessions:
            drain(s.master, 0.001)
        time.sleep(0.2)
        rss = [status_kib(pid, "VmRSS") for pid in pids]
        hwm = [status_kib(pid, "VmHWM") for pid in pids]
        uss = [unique_kib(pid) for pid in pids]
        t0, c0 = cpu_and_switches(pids)
        time.sleep(idle)
        t1, c1 = cpu_and_switches(pids)
        alive = sum(1 for s in sessions if s.proc.poll() is None)
        echo = echo_times(sessions, echoes)
    finally:
        end_all(sessions)
        shutil.rmtree(folder, ignore_errors=True)
    tick = os.sysconf("SC_CLK_TCK")
    return {
        "database": source,
        "sessions": count,
        "sessions_alive_when_measured": alive,
        "search_term": term,
        "search_matches": matches,
        "setup_s": setup_s,
        "rss_kib_max": max(rss), "rss_kib_median": statistics.median(rss),
        "peak_rss_kib_max": max(hwm),
        "uss_kib_max": max(uss), "uss_kib_median": statistics.median(uss),
        "idle_seconds": idle,
        "idle_cpu_percent_all": (t1 - t0) / tick / idle * 100,
        "idle_wake_ups_all": c1 - c0,
        "echoes": len(echo),
        "echo_ms_p50": percentile(echo, 50),
        "echo_ms_p99": percentile(echo, 99),
        "echo_ms_max": max(echo),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build")
    parser.add_argument("--sessions", type=int, default=200)
    parser.add_argument("--echoes", type=int, default=1000, help="keys typed for the echo times")
    parser.add_argument("--idle", type=float, default=3.0, help="seconds of waiting watched")
    parser.add_argument("--json", action="store_true", help="print the figures as JSON")
    args = parser.parse_args()
    figures = measure(args.build, args.sessions, args.echoes, args.idle)
    if args.json:
        print(json.dumps(figures, indent=2))
    else:
        for k, v in figures.items():
            print("%-30s %s" % (k, v))


if __name__ == "__main__":
    main()
