#!/usr/bin/env python3
"""Whole-program benchmark of QUENDAR: the built program in a pseudo-terminal
at 80 x 25 on an 820-finding database.

Measures, as medians over repeated runs:
  - start-up: process start until the first complete screen (the welcome
    screen, or the Main Menu when the welcome screen never reaches the
    terminal), with a key typed ahead so that the welcome wait ends at once;
    also the time until the Main Menu is ready;
  - key latency: a key written to the terminal until its echo has arrived,
    at a menu prompt and in the search-term entry (and the bytes per echo);
  - a scripted session (menus, a search, a 300-finding continuous listing
    with a printed copy, a help page, the descriptor list): the time the
    program took to answer every key (the script's own waits are not
    counted; the session gives no answer that pauses), the bytes written to
    the terminal and the screen cells that had to change, and their ratio;
  - peak resident memory (VmHWM just before the program is ended).

The bytes are fed into the benchmarks' screen emulator (screen_emulator.py). The
changed cells are the lower bound for the bytes: between two settled screens
(after each answer), the cells that differ, the previous screen shifted by
the best number of scrolled rows first, plus every cell written during the
step that scrolled off the top before the step ended. An erase blanks many
cells for a few bytes, so the cells changed to a glyph are counted as well:
every one of those costs at least one byte. The bytes are also split by what
they do (glyphs, SGR, cursor moves, erases, the rest), step by step.

The database is the build's full-db folder, made with the build's quendar-db
when it is missing (bench_db.py); the program runs in a scratch copy, so the
printed copy (PRINTER.TXT) lands there.

Usage: session_bench.py [--json] [--runs N] BUILD_DIR
"""

import argparse
import json
import os
import shutil
import statistics
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pty_spawn  # noqa: E402
from bench_db import choose_search_term, find_database  # noqa: E402
from screen_emulator import COLS, ROWS, Screen, blank_snapshot  # noqa: E402

# ---------------------------------------------------------------------------
# Running the program in a pseudo-terminal.

class Run:
    """One run of the program: a reader thread takes every byte from the
    master side as soon as it comes and stamps it with its arrival time; the
    screen emulator is fed from those chunks."""

    def __init__(self, program, folder, typed_ahead=b""):
        self.screen = Screen()
        self.chunks = []          # (arrival time, bytes), not yet fed
        self.lock = threading.Condition()
        self.bytes_total = 0
        self.tail = b""  # the last bytes, for the report of a failed wait
        self.last_arrival = 0.0
        self.eof = False
        # Started as the start-up benchmark starts it (posix_spawn in a
        # fresh pseudo-terminal), so that the launcher adds little.
        master_slave = pty_spawn.open_pty(ROWS, COLS, typed_ahead)
        self.master = master_slave[0]
        self.proc, self.start = pty_spawn.spawn(program, folder, master_slave)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            try:
                data = os.read(self.master, 65536)
            except OSError:
                data = b""
            now = time.perf_counter()
            with self.lock:
                if not data:
                    self.eof = True
                    self.lock.notify_all()
                    return
                self.chunks.append((now, data))
                self.tail = (self.tail + data)[-1500:]
                self.bytes_total += len(data)
                self.last_arrival = now
                self.lock.notify_all()

    def _feed_pending(self):
        """Feeds the chunks that have come, one at a time, yielding each
        one's arrival time; a chunk is taken only when it is fed."""
        while True:
            with self.lock:
                if not self.chunks:
                    return
                stamp, data = self.chunks.pop(0)
            self.screen.feed(data)
            yield stamp

    def wait_for(self, condition, timeout=20.0, what="screen"):
        """Feeds arriving bytes until condition(screen) holds; returns the
        arrival time of the chunk that made it hold."""
        deadline = time.perf_counter() + timeout
        while True:
            for stamp in self._feed_pending():
                if condition(self.screen):
                    self._drain_rest()
                    return stamp
            with self.lock:
                if not self.chunks:
                    if self.eof:
                        raise RuntimeError("program ended while waiting for %s:\n%s" % (what, self.screen.text()))
                    remaining = deadline - time.perf_counter()
                    if remaining <= 0:
                        raise TimeoutError("no %s after %.0f s (%d bytes so far, the last: %r); "
                                           "the screen shows:\n%s" % (what, timeout, self.bytes_total,
                                                                      self.tail[-400:], self.screen.text()))
                    self.lock.wait(min(remaining, 0.05))

    def _drain_rest(self):
        # Whatever came in the same burst belongs to this state as well.
        for _ in self._feed_pending():
            pass

    def settle(self, quiet=0.03, timeout=5.0):
        """Waits until no byte has come for `quiet` seconds (not timed)."""
        end = time.perf_counter() + timeout
        while time.perf_counter() < end:
            with self.lock:
                idle = time.perf_counter() - max(self.last_arrival, 0)
                if idle >= quiet:
                    break
            time.sleep(quiet / 3)
        self._drain_rest()

    def send(self, data):
        t = time.perf_counter()
        os.write(self.master, data)
        return t

    def peak_rss_kib(self):
        try:
            with open("/proc/%d/status" % self.proc.pid) as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        return int(line.split()[1])
        except OSError:
            return None
        return None

    def finish(self):
        """Ends the program with the interrupt key at a line entry."""
        try:
            os.write(self.master, b"\x03")
            self.proc.wait(timeout=5)
        except Exception:
            self.proc.kill()
            self.proc.wait()
        # The reader must be done before the descriptor goes: a number closed
        # here is reused by the next run's terminal, and a reader still
        # looping would take that run's bytes.
        self.reader.join(timeout=5)
        if not self.reader.is_alive():
            os.close(self.master)


# ---------------------------------------------------------------------------
# Screen conditions.

def prompt_ready(text):
    """The prompt is on the screen and the cursor stands right after it."""
    def check(s):
        r, c = s.cursor()
        line = "".join(s.chars[r - 1])
        at = line.rfind(text, 0, c - 1)
        return at >= 0 and at + len(text) == c - 1
    return check


def all_of(*conditions):
    return lambda s: all(cond(s) for cond in conditions)


def shows(text):
    return lambda s: s.contains(text)


MAIN_PROMPT = "Type I or S and then hit the Carriage Return.  "
INFO_PROMPT = "A, B, C, D, E, F, G, H, I, J or Q? "
SEARCH_MENU_PROMPT = "A, B, C, S or Q? "
SEARCH_MODE_PROMPT = "S, A, D, L, R, or Q? "
COPY_PROMPT = "Do you want to print a copy? (YES or [NO]) "
MORE_PROMPT = "** More -- type 'S' to stop,  or press 'carriage return' to continue ** "
PAGE_END = "End of information. Type any key to return. "
LIST_PAUSE = "Type 'Carriage Return' to continue."
LIST_END = "end of descriptor list"
LISTING_END = "End of listing.  Push any key to return to search menu. "
INCLUDE_QUESTION = "What variables do you want to include? (Commas between variables.)"

main_menu_ready = all_of(shows("Main Menu"), prompt_ready(MAIN_PROMPT))


def welcome_drawn(s):
    return (s.row_text(3).strip() == "WELCOME TO THE" and s.row_text(9).strip() == "(QUENDAR)"
            and s.row_text(17).strip() != "" and s.row_text(23).strip() != "")


def echo_at(row, col, ch):
    return lambda s: s.chars[row - 1][col - 1] == ch and s.cursor() == (row, col + 1)


def erased_at(row, col):
    return lambda s: s.chars[row - 1][col - 1] == " " and s.cursor() == (row, col)


# ---------------------------------------------------------------------------
# The measurements.

def measure_startup(program, folder):
    run = Run(program, folder, typed_ahead=b" ")
    first = {}

    def first_screen(s):
        if "welcome" not in first and welcome_drawn(s):
            first["welcome"] = True
        return "welcome" in first or main_menu_ready(s)

    t_first = run.wait_for(first_screen, what="the welcome screen or the Main Menu")
    t_menu = t_first if main_menu_ready(run.screen) else run.wait_for(main_menu_ready, what="the Main Menu")
    result = {
        "first_screen_ms": (t_first - run.start) * 1000,
        "main_menu_ms": (t_menu - run.start) * 1000,
        "welcome_seen": "welcome" in first,
    }
    run.settle()
    result["rss_kib"] = run.peak_rss_kib()
    result["bytes"] = run.bytes_total
    run.finish()
    return result


def measure_welcome(program, folder):
    """Without a key typed ahead: process start until the welcome screen is
    drawn (the program shows it when its wait begins); then a key ends it."""
    run = Run(program, folder)
    t = run.wait_for(welcome_drawn, what="the welcome screen")
    run.settle()
    run.send(b" ")
    run.wait_for(main_menu_ready, what="the Main Menu")
    run.finish()
    return (t - run.start) * 1000


def type_key(run, key, condition, what):
    """Writes one key and returns the time until `condition` held, in ms."""
    sent = run.send(key)
    arrived = run.wait_for(condition, what=what)
    return (arrived - sent) * 1000


def probe_echoes(run, keys, samples):
    """At a line entry with the cursor ready: types a key and erases it
    again, `samples` times; the echo times and the bytes each echo took."""
    times, erase_times, sizes = [], [], []
    for i in range(samples):
        row, col = run.screen.cursor()
        ch = keys[i % len(keys)]
        before = run.bytes_total
        times.append(type_key(run, ch.encode(), echo_at(row, col, ch), "the echo of %r" % ch))
        run.settle(quiet=0.005)
        sizes.append(run.bytes_total - before)
        erase_times.append(type_key(run, b"\x08", erased_at(row, col), "the erased echo"))
        run.settle(quiet=0.005)
    return times, erase_times, sizes


def measure_key_latency(program, folder, samples=20):
    run = Run(program, folder, typed_ahead=b" ")
    run.wait_for(main_menu_ready, what="the Main Menu")
    run.settle()
    menu = probe_echoes(run, "xqz", samples)
    # On to a search-term entry: Main Menu S, Search Menu S, Search Mode S.
    for line, ready in ((b"s\r", prompt_ready(SEARCH_MENU_PROMPT)),
                        (b"s\r", prompt_ready(SEARCH_MODE_PROMPT)),
                        (b"s\r", shows(INCLUDE_QUESTION))):
        run.send(line)
        run.wait_for(ready, what="the next prompt")
        run.settle()
    term = probe_echoes(run, "mathemics", samples)
    run.finish()
    return {"menu": menu, "term": term}


class Session:
    """The scripted session: every answer typed key by key, each key waited
    for; the time of each key from its write to the screen it leads to."""

    def __init__(self, run):
        self.run = run
        self.steps = []           # (name, ms, bytes, cells, glyph cells)
        self.response_ms = 0.0
        self.previous = blank_snapshot()
        self._step_bytes = 0
        self._step_kinds = {}

    def close_step(self, name):
        self.run.settle()
        (cells, glyphs), self.previous = self.run.screen.take_step(self.previous)
        size = self.run.bytes_total - self._step_bytes
        self._step_bytes = self.run.bytes_total
        kinds = dict(self.run.screen.kinds)
        delta = {k: kinds[k] - self._step_kinds.get(k, 0) for k in kinds}
        self._step_kinds = kinds
        self.steps.append([name, self._step_ms, size, cells, glyphs, delta])
        self._step_ms = 0.0

    def begin(self):
        self._step_ms = 0.0

    def key(self, data, condition, what):
        ms = type_key(self.run, data, condition, what)
        self._step_ms += ms
        self.response_ms += ms

    def answer(self, text, condition, what):
        """Types `text` key by key (each echo waited for), then Enter."""
        for ch in text:
            row, col = self.run.screen.cursor()
            self.key(ch.encode("latin-1"), echo_at(row, col, ch), "the echo of %r" % ch)
        self.key(b"\r", condition, what)


def run_session(program, folder, term):
    run = Run(program, folder, typed_ahead=b" ")
    s = Session(run)
    s.begin()
    t = run.wait_for(main_menu_ready, what="the Main Menu")
    s._step_ms = (t - run.start) * 1000
    s.response_ms += s._step_ms
    s.close_step("start-up to the Main Menu")

    s.answer("i", prompt_ready(INFO_PROMPT), "the Information Menu")
    s.close_step("Main Menu -> Information Menu")

    s.answer("a", prompt_ready(COPY_PROMPT), "the print-copy question")
    s.answer("", lambda x: prompt_ready(MORE_PROMPT)(x) or prompt_ready(PAGE_END)(x), "the help page")
    s.close_step("help page A, first screen")
    while not prompt_ready(PAGE_END)(run.screen):
        s.answer("", lambda x: (prompt_ready(MORE_PROMPT)(x) or prompt_ready(PAGE_END)(x))
                 and x.row_text(1).startswith("TOLV"), "the next page screen")
        s.close_step("help page A, next screen")
    s.key(b" ", prompt_ready(INFO_PROMPT), "the Information Menu again")
    s.close_step("help page -> Information Menu")

    s.answer("q", prompt_ready(SEARCH_MENU_PROMPT), "the Search Menu")
    s.close_step("Information Menu -> Search Menu")

    s.answer("b", prompt_ready(COPY_PROMPT), "the print-copy question")
    s.answer("", prompt_ready(LIST_PAUSE), "the descriptor list")
    s.close_step("descriptor list, rows 1-20")
    s.answer("", all_of(shows(LIST_END), prompt_ready(LIST_PAUSE)), "the end of the descriptor list")
    s.close_step("descriptor list, rows 21-37")
    s.answer("", prompt_ready(SEARCH_MENU_PROMPT), "the Search Menu again")
    s.close_step("descriptor list -> Search Menu")

    s.answer("s", prompt_ready(SEARCH_MODE_PROMPT), "Search Mode")
    s.close_step("Search Menu -> Search Mode")
    s.answer("s", shows(INCLUDE_QUESTION), "the include question")
    s.answer(term, all_of(shows("The following search has resulted in"), prompt_ready(SEARCH_MODE_PROMPT)),
             "the search result")
    s.close_step("search (S, terms, evaluate)")

    s.answer("l", prompt_ready(COPY_PROMPT), "the print-copy question")
    s.answer("c", prompt_ready(LISTING_END), "the end of the listing", )
    s.close_step("300-finding listing, continuous, printed")
    s.key(b" ", prompt_ready(SEARCH_MODE_PROMPT), "Search Mode again")
    s.close_step("listing -> Search Mode")

    s.answer("q", prompt_ready(SEARCH_MENU_PROMPT), "the Search Menu")
    s.close_step("Search Mode -> Search Menu")

    rss = run.peak_rss_kib()
    run.finish()
    printed = os.path.getsize(os.path.join(folder, "PRINTER.TXT")) if os.path.exists(
        os.path.join(folder, "PRINTER.TXT")) else 0
    total_bytes = sum(step[2] for step in s.steps)
    total_cells = sum(step[3] for step in s.steps)
    total_glyphs = sum(step[4] for step in s.steps)
    kinds = {k: sum(step[5][k] for step in s.steps) for k in s.steps[0][5]}
    return {
        "response_ms": s.response_ms,
        "bytes": total_bytes,
        "cells": total_cells,
        "glyph_cells": total_glyphs,
        "byte_kinds": kinds,
        "rss_kib": rss,
        "printed_bytes": printed,
        "steps": s.steps,
    }


def print_steps(steps, out=sys.stdout):
    out.write("%-40s %7s %6s %6s %6s %6s %6s | %5s %5s %5s %5s %5s\n"
              % ("session step", "ms", "bytes", "cells", "glyphs", "b/cell", "b/gl",
                 "text", "sgr", "move", "erase", "other"))
    for st in steps:
        ratio = st["bytes"] / st["cells"] if st["cells"] else float("inf")
        gratio = st["bytes"] / st["glyph_cells"] if st["glyph_cells"] else float("inf")
        k = st["kinds"]
        out.write("%-40s %7.2f %6d %6d %6d %6.2f %6.2f | %5d %5d %5d %5d %5d\n"
                  % (st["step"], st["ms"], st["bytes"], st["cells"], st["glyph_cells"], ratio, gratio,
                     k["text"], k["sgr"], k["move"], k["erase"], k["other"]))


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=5, help="scripted sessions (start-up runs: 4x)")
    parser.add_argument("--json", action="store_true", help="print the figures as JSON")
    args = parser.parse_args()

    program = os.path.abspath(os.path.join(args.build, "quendar"))
    if not os.access(program, os.X_OK):
        sys.exit("session_bench: no program at %s (build it first)" % program)
    folder, source = find_database(args.build)
    try:
        term, matches, total = choose_search_term(folder)
        for name in os.listdir(folder):
            if name == "PRINTER.TXT":
                os.remove(os.path.join(folder, name))

        startups = [measure_startup(program, folder) for _ in range(4 * args.runs)]
        welcomes = [measure_welcome(program, folder) for _ in range(2 * args.runs)]
        keys = measure_key_latency(program, folder)
        sessions = []
        for _ in range(args.runs):
            printer = os.path.join(folder, "PRINTER.TXT")
            if os.path.exists(printer):
                os.remove(printer)
            sessions.append(run_session(program, folder, term))
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    steps = []
    for i, step in enumerate(sessions[0]["steps"]):
        steps.append({
            "step": step[0],
            "ms": median([s["steps"][i][1] for s in sessions]),
            "bytes": median([s["steps"][i][2] for s in sessions]),
            "cells": median([s["steps"][i][3] for s in sessions]),
            "glyph_cells": median([s["steps"][i][4] for s in sessions]),
            "kinds": {k: median([s["steps"][i][5][k] for s in sessions]) for k in step[5]},
        })
    figures = {
        "database": source,
        "findings": total,
        "search_term": term,
        "search_matches": matches,
        "startup_first_screen_ms": median([r["first_screen_ms"] for r in startups]),
        "startup_main_menu_ms": median([r["main_menu_ms"] for r in startups]),
        "welcome_screen_reached_terminal": all(r["welcome_seen"] for r in startups),
        "welcome_drawn_no_key_ms": median(welcomes),
        "key_echo_menu_ms": median(keys["menu"][0]),
        "key_erase_menu_ms": median(keys["menu"][1]),
        "key_echo_bytes_menu": median(keys["menu"][2]),
        "key_echo_term_ms": median(keys["term"][0]),
        "key_erase_term_ms": median(keys["term"][1]),
        "key_echo_bytes_term": median(keys["term"][2]),
        "session_ms": median([s["response_ms"] for s in sessions]),
        "session_pauses_ms": 0,
        "session_bytes": median([s["bytes"] for s in sessions]),
        "session_cells": median([s["cells"] for s in sessions]),
        "session_glyph_cells": median([s["glyph_cells"] for s in sessions]),
        "session_byte_kinds": {k: median([s["byte_kinds"][k] for s in sessions]) for k in sessions[0]["byte_kinds"]},
        "session_printed_bytes": median([s["printed_bytes"] for s in sessions]),
        "peak_rss_kib": max([s["rss_kib"] for s in sessions if s["rss_kib"]] or [0]),
        "steps": steps,
        "runs": {"startup": len(startups), "welcome": len(welcomes), "sessions": len(sessions)},
    }
    figures["session_bytes_per_cell"] = (figures["session_bytes"] / figures["session_cells"]
                                         if figures["session_cells"] else None)
    figures["session_bytes_per_glyph_cell"] = (figures["session_bytes"] / figures["session_glyph_cells"]
                                               if figures["session_glyph_cells"] else None)
    if args.json:
        print(json.dumps(figures, indent=2))
    else:
        for k, v in figures.items():
            if k != "steps":
                print("%-34s %s" % (k, v))
        print()
        print_steps(steps)


if __name__ == "__main__":
    main()
