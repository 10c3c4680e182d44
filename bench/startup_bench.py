#!/usr/bin/env python3
"""Start-up of QUENDAR against its limit, and the wake-ups of its waits.

The limit is bench/minimal_welcome: a curses program that does no more than
take the terminal, draw the welcome texts and wait for a key. Both programs
are started the same way (a fresh pseudo-terminal, posix_spawn, no key typed
ahead) and timed from the spawn until the welcome screen stands complete on
the emulated screen, in turns (one run of each, then again), so that both
see the same machine. The figure is the median of each and their ratio.

The CPU time each used until then (user and system, from wait4 once the
program is killed at that point) is given beside: it says the same with far
less of the scatter a busy machine adds to elapsed times.

Wake-ups: while a program waits for a key with none coming, its voluntary
and involuntary context switches (from /proc/PID/status) over a stretch of
time; a wait that blocks until its key or its end has none. Measured in the
welcome wait, at the minimal program's wait and at the Main Menu prompt.

Usage: startup_bench.py [--json] [--runs N] [--idle S] [--quendar PROGRAM] BUILD_DIR
"""

import argparse
import json
import os
import select
import shutil
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import pty_spawn  # noqa: E402
from bench_db import find_database  # noqa: E402
from screen_emulator import Screen  # noqa: E402
from session_bench import main_menu_ready, welcome_drawn  # noqa: E402


class Quick:
    """One program in a pseudo-terminal, read in this thread: each chunk is
    stamped as it is read, before the emulator sees it."""

    def __init__(self, program, folder):
        self.screen = Screen()
        self.master_slave = pty_spawn.open_pty()
        self.master = self.master_slave[0]
        self.proc, self.start = pty_spawn.spawn(program, folder, self.master_slave)

    def wait_for(self, condition, timeout=10.0, what="the screen"):
        end = time.perf_counter() + timeout
        while True:
            left = end - time.perf_counter()
            if left <= 0:
                raise TimeoutError("no %s; the screen shows:\n%s" % (what, self.screen.text()))
            ready, _, _ = select.select([self.master], [], [], left)
            if not ready:
                continue
            try:
                data = os.read(self.master, 65536)
            except OSError:
                data = b""
            stamp = time.perf_counter()
            if not data:
                raise RuntimeError("the program ended while waiting for %s" % what)
            # Whatever else has come already belongs to the same moment.
            while select.select([self.master], [], [], 0)[0]:
                try:
                    more = os.read(self.master, 65536)
                except OSError:
                    more = b""
                if not more:
                    break
                data += more
            self.screen.feed(data)
            if condition(self.screen):
                return stamp

    def drain(self, quiet=0.05):
        while select.select([self.master], [], [], quiet)[0]:
            try:
                if not os.read(self.master, 65536):
                    return
            except OSError:
                return

    def send(self, data):
        os.write(self.master, data)

    def close(self, key=b"\x03"):
        try:
            self.send(key)
            self.drain(0.02)
            self.proc.wait(timeout=5)
        except (OSError, TimeoutError):
            self.proc.kill()
            self.proc.wait()
        os.close(self.master)


def process_counters(pid):
    """Context switches so far (voluntary + involuntary) and CPU ticks."""
    switches = 0
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                switches += int(line.split()[1])
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])  # utime + stime
    return switches, ticks


def idle_wake_ups(pid, seconds):
    """Context switches and CPU seconds of `pid` over `seconds` of waiting."""
    s0, t0 = process_counters(pid)
    time.sleep(seconds)
    s1, t1 = process_counters(pid)
    return s1 - s0, (t1 - t0) / os.sysconf("SC_CLK_TCK")


def time_to_welcome(program, folder):
    """Elapsed and CPU milliseconds from the spawn to the welcome screen
    standing complete; the program is killed there (it waits for a key
    without using the processor, so the CPU time stops there too)."""
    run = Quick(program, folder)
    t = run.wait_for(welcome_drawn, what="the welcome screen")
    cpu = run.proc.kill_for_usage()
    os.close(run.master)
    return (t - run.start) * 1000, cpu * 1000


def watch_waits(program, folder, idle, menu_too):
    """The wake-ups while the program waits at its welcome screen; with
    `menu_too`, a key then ends the wait and the Main Menu prompt is watched
    as well. The last key or Ctrl-C ends the program."""
    run = Quick(program, folder)
    run.wait_for(welcome_drawn, what="the welcome screen")
    run.drain()
    result = {}
    result["wake_ups"], result["cpu_s"] = idle_wake_ups(run.proc.pid, idle)
    if not menu_too:
        run.close(b" ")
        return result
    run.send(b" ")
    run.wait_for(main_menu_ready, what="the Main Menu")
    run.drain()
    result["menu_wake_ups"], result["menu_cpu_s"] = idle_wake_ups(run.proc.pid, idle)
    run.close()
    return result


def measure(build, runs=40, idle=2.0, quendar=None):
    quendar = os.path.abspath(quendar or os.path.join(build, "quendar"))
    minimal = os.path.abspath(os.path.join(build, "bench", "minimal_welcome"))
    for exe in (quendar, minimal):
        if not os.access(exe, os.X_OK):
            sys.exit("startup_bench: %s is missing (build it first)" % exe)
    folder, source = find_database(build)
    try:
        # A few unmeasured runs first, so that both start from a warm cache.
        for _ in range(3):
            time_to_welcome(minimal, folder)
            time_to_welcome(quendar, folder)
        mins, quens, min_cpu, quen_cpu = [], [], [], []
        for _ in range(runs):
            for exe, times, cpus in ((minimal, mins, min_cpu), (quendar, quens, quen_cpu)):
                ms, cpu = time_to_welcome(exe, folder)
                times.append(ms)
                cpus.append(cpu)
        idle_min = watch_waits(minimal, folder, idle, menu_too=False)
        idle_quen = watch_waits(quendar, folder, idle, menu_too=True)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    m, q = statistics.median(mins), statistics.median(quens)
    return {
        "database": source,
        "runs": runs,
        "minimal_ms": m,
        "quendar_ms": q,
        "ratio": q / m,
        "minimal_cpu_ms": statistics.median(min_cpu),
        "quendar_cpu_ms": statistics.median(quen_cpu),
        "cpu_ratio": statistics.median(quen_cpu) / statistics.median(min_cpu),
        "pairwise_ratio_median": statistics.median(q_ / m_ for q_, m_ in zip(quens, mins)),
        "p10_ratio": quantiles(quens)[0] / quantiles(mins)[0],
        "minimal_ms_p10_p90": quantiles(mins),
        "quendar_ms_p10_p90": quantiles(quens),
        "idle_seconds": idle,
        "minimal_wait_wake_ups": idle_min["wake_ups"],
        "welcome_wait_wake_ups": idle_quen["wake_ups"],
        "welcome_wait_cpu_s": idle_quen["cpu_s"],
        "main_menu_wake_ups": idle_quen["menu_wake_ups"],
        "main_menu_cpu_s": idle_quen["menu_cpu_s"],
    }


def quantiles(values):
    q = statistics.quantiles(values, n=10)
    return [q[0], q[-1]]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=40, help="start-ups of each program")
    parser.add_argument("--idle", type=float, default=2.0, help="seconds of waiting watched for wake-ups")
    parser.add_argument("--quendar", help="the program to time (default: BUILD_DIR/quendar)")
    parser.add_argument("--json", action="store_true", help="print the figures as JSON")
    args = parser.parse_args()
    figures = measure(args.build, args.runs, args.idle, args.quendar)
    if args.json:
        print(json.dumps(figures, indent=2))
    else:
        for k, v in figures.items():
            print("%-26s %s" % (k, v))


if __name__ == "__main__":
    main()
