#!/usr/bin/env python3
"""Runs every QUENDAR benchmark and prints one table of figures against the
goals. Reports only: it fails when a benchmark cannot run, never on a time.

Usage: run_all.py BUILD_DIR [--runs N] [--quick]
"""

import argparse
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

KIB = 1024


def build_full_database(build):
    """The build's 820-finding database, when the build knows how to write it."""
    if os.path.exists(os.path.join(build, "full-db", "JINT.BIN")):
        return
    subprocess.run(["cmake", "--build", build, "--target", "full_db"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def run_micro(build, quick):
    exe = os.path.join(build, "bench", "quendar_bench")
    if not os.access(exe, os.X_OK):
        sys.exit("run_all: %s is missing (is libbenchmark-dev installed? `make bench` installs it)" % exe)
    args = [exe, "--benchmark_format=json", "--benchmark_repetitions=%d" % (3 if quick else 7),
            "--benchmark_report_aggregates_only=true"]
    if quick:
        args.append("--benchmark_min_time=0.05")
    out = subprocess.run(args, check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    medians = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            name = b["run_name"]
            medians[name] = dict(b, ns=b["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]])
    return medians


def run_session(build, runs):
    out = subprocess.run([sys.executable, os.path.join(HERE, "session_bench.py"), "--json", "--runs", str(runs), build],
                         check=True, stdout=subprocess.PIPE, text=True).stdout
    return json.loads(out)


def fmt_ns(ns):
    if ns is None:
        return "-"
    if ns < 1e3:
        return "%.0f ns" % ns
    if ns < 1e6:
        return "%.2f us" % (ns / 1e3)
    return "%.2f ms" % (ns / 1e6)


def fmt_ms(ms):
    return "-" if ms is None else "%.2f ms" % ms


class Table:
    def __init__(self):
        self.rows = []

    def add(self, figure, value, goal="", met=None):
        status = "" if met is None else ("met" if met else "MISSED")
        self.rows.append((figure, value, goal, status))

    def section(self, title):
        self.rows.append((title, None, None, None))

    def print(self):
        w = max(len(r[0]) for r in self.rows if r[1] is not None) + 2
        line = "-" * (w + 16 + 26 + 8)
        print(line)
        print("%-*s %15s  %-25s %s" % (w, "figure (medians)", "value", "goal", "status"))
        for figure, value, goal, status in self.rows:
            if value is None:
                print(line)
                print(figure)
            else:
                print("%-*s %15s  %-25s %s" % (w, "  " + figure, value, goal, status))
        print(line)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=7, help="scripted sessions in the session benchmark")
    parser.add_argument("--quick", action="store_true", help="fewer repetitions (for trying the script)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)

    build_full_database(build)
    micro = run_micro(build, args.quick)
    session = run_session(build, 2 if args.quick else args.runs)

    t = Table()
    t.section("Search over the full 820-finding index (limit: one plain pass over its 4,920 bytes)")
    scan = micro.get("BM_IndexPlainScan", {}).get("ns")
    t.add("plain pass summing the index", fmt_ns(scan))
    for kind, label in (("BM_EvaluateSearch", "evaluateSearch"), ("BM_MatchFindings", "matchFindings")):
        worst = None
        for name, b in micro.items():
            if not name.startswith(kind + "/"):
                continue
            sel = name.split("/", 1)[1].replace("slots:", "").replace("/excluded:", " slots, excl=")
            ratio = b["ns"] / scan if scan else None
            t.add("%s, %s" % (label, sel), fmt_ns(b["ns"]),
                  "x%.1f of the plain pass" % ratio if ratio else "")
            worst = max(worst or 0, b["ns"])
        if worst is not None and scan:
            t.add("%s, slowest selection / plain pass" % label, "x%.2f" % (worst / scan), "within x4",
                  worst / scan <= 4)

    t.section("Other in-process work")
    for name, b in sorted(micro.items()):
        if name.startswith("BM_ParseDescriptorTerms/"):
            t.add("parseDescriptorTerms %s (%d chars)" % (b.get("label", name), b.get("chars", 0)), fmt_ns(b["ns"]))
    if "BM_LoadIndexFiles" in micro:
        t.add("loadIndexFiles (JSUM, JINT, REFYR)", fmt_ns(micro["BM_LoadIndexFiles"]["ns"]))
    for name, label in (("BM_WrapFindingText/full:0", "rule A wrap, 120-character text"),
                        ("BM_WrapFindingText/full:1", "rule A wrap, full 246-character text"),
                        ("BM_LayoutFinding/full:0", "whole layout with citation, short text"),
                        ("BM_LayoutFinding/full:1", "whole layout with citation, full text")):
        if name in micro:
            t.add(label, fmt_ns(micro[name]["ns"]))
    if not any(n.startswith("BM_WrapFindingText") for n in micro):
        t.add("rule A wrap", "not built")

    s = session
    t.section("Whole program in a pseudo-terminal, 80 x 25, %d findings (%s)" % (s["findings"], s["database"]))
    t.add("start-up to the first full screen (key typed ahead)", fmt_ms(s["startup_first_screen_ms"]),
          "under 10 ms", s["startup_first_screen_ms"] < 10)
    t.add("start-up to the Main Menu ready (key typed ahead)", fmt_ms(s["startup_main_menu_ms"]))
    t.add("welcome screen drawn, no key typed ahead", fmt_ms(s["welcome_drawn_no_key_ms"]))
    t.add("key echo at a menu prompt", fmt_ms(s["key_echo_menu_ms"]), "under 2 ms", s["key_echo_menu_ms"] < 2)
    t.add("key echo in the search-term entry", fmt_ms(s["key_echo_term_ms"]), "under 2 ms",
          s["key_echo_term_ms"] < 2)
    t.add("backspace echo, menu / term entry",
          "%.2f / %.2f ms" % (s["key_erase_menu_ms"], s["key_erase_term_ms"]))
    t.add("bytes sent for one echoed key", "%d / %d" % (s["key_echo_bytes_menu"], s["key_echo_bytes_term"]),
          "1 glyph each")
    t.add("scripted session, time less pauses", fmt_ms(s["session_ms"]))
    t.add("  pauses in the session (none answered)", fmt_ms(s["session_pauses_ms"]))
    t.add("scripted session, bytes to the terminal", "%d" % s["session_bytes"])
    t.add("scripted session, screen cells changed", "%d" % s["session_cells"])
    t.add("bytes / changed cells", "%.2f" % s["session_bytes_per_cell"], "at most 1.5",
          s["session_bytes_per_cell"] <= 1.5)
    t.add("cells changed to a glyph (stricter bound)", "%d" % s["session_glyph_cells"])
    t.add("bytes / glyph cells", "%.2f" % s["session_bytes_per_glyph_cell"])
    k = s["session_byte_kinds"]
    t.add("bytes: glyphs / SGR / moves / erases / other",
          "%d/%d/%d/%d/%d" % (k["text"], k["sgr"], k["move"], k["erase"], k["other"]))
    t.add("printed copy of the listing (PRINTER.TXT)", "%d bytes" % s["session_printed_bytes"])
    rss = s["peak_rss_kib"]
    t.add("peak resident memory (VmHWM)", "%.2f MiB" % (rss / KIB), "under 8 MiB", rss < 8 * KIB)
    t.print()

    print()
    sys.path.insert(0, HERE)
    import session_bench
    print("Session steps (search term %r, %d matches; medians of %d sessions):"
          % (s["search_term"], s["search_matches"], s["runs"]["sessions"]))
    session_bench.print_steps(s["steps"])


if __name__ == "__main__":
    main()
