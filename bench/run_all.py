#!/usr/bin/env python3
"""Runs every QUENDAR benchmark and prints one table of figures, each beside
its anchor where it has one, with the ratio and the goal. Reports only: it
fails when a benchmark cannot run, never on a time. The table and every
figure of the last run are written to BUILD_DIR/bench-results.txt and
BUILD_DIR/bench-results.json, so that runs can be compared.

The anchors, measured in the same run: the start-up of a minimal curses
program that shows the welcome screen (bench/minimal_welcome.cpp); sqlite3
on the same findings for quendar-db (bench/db_anchor_bench.py); one plain
pass over the index for the search; the screen cells that had to change
for the bytes sent to the terminal (bench/session_bench.py). Then 200
sessions at once (bench/sessions_bench.py), and quendar-web beside Debian's
shellinabox serving the same program, with their pages in Chromium
(bench/web_anchor_bench.py); and the search page under wrk beside nginx
serving the same bytes as a file (bench/search_page_bench.py).

Usage: run_all.py BUILD_DIR [--runs N] [--quick]
"""

import argparse
import json
import os
import subprocess
import sys
import time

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
    """Rows of figure, value, anchor, ratio, goal and status; printed, and
    kept as text for the results file."""

    def __init__(self):
        self.rows = []

    def add(self, figure, value, goal="", met=None, anchor="", ratio=""):
        status = "" if met is None else ("met" if met else "MISSED")
        self.rows.append((figure, value, anchor, ratio, goal, status))

    def pair(self, figure, value, anchor, ratio, goal="", met=None):
        """A figure beside its anchor: the ratio is value / anchor."""
        self.add(figure, value, goal, met, anchor, "x%.2f" % ratio if ratio is not None else "-")

    def section(self, title):
        self.rows.append((title, None, None, None, None, None))

    def text(self):
        w = max(len(r[0]) for r in self.rows if r[1] is not None) + 2
        fmt = "%-*s %14s %14s %8s  %-22s %s"
        line = "-" * (w + 15 + 15 + 9 + 24 + 7)
        out = [line, fmt % (w, "figure (medians)", "value", "anchor", "ratio", "goal", "status")]
        for figure, value, anchor, ratio, goal, status in self.rows:
            if value is None:
                out += [line, figure]
            else:
                out.append(fmt % (w, "  " + figure, value, anchor, ratio, goal, status))
        out.append(line)
        return "\n".join(out)

    def goals(self):
        return [(r[0], r[5]) for r in self.rows if r[1] is not None and r[5]]


def fmt_kib(kib):
    return "%.2f MiB" % (kib / KIB)


def add_startup(t, st):
    t.section("Start-up: process start to the welcome screen, %d runs each, in turns (anchor: "
              "bench/minimal_welcome)" % st["runs"])
    t.pair("start-up to the welcome screen", fmt_ms(st["quendar_ms"]), fmt_ms(st["minimal_ms"]), st["ratio"],
           "at most x1.15", st["ratio"] <= 1.15)
    t.pair("  p10 / p90, QUENDAR and the minimal program", "%.2f / %.2f" % tuple(st["quendar_ms_p10_p90"]),
           "%.2f / %.2f" % tuple(st["minimal_ms_p10_p90"]), st["p10_ratio"])
    t.add("  median of the ratios of runs side by side", "x%.2f" % st["pairwise_ratio_median"])
    t.pair("  CPU time to the welcome screen", fmt_ms(st["quendar_cpu_ms"]), fmt_ms(st["minimal_cpu_ms"]),
           st["cpu_ratio"])
    t.section("Wake-ups while waiting for a key, over %.1f s (context switches)" % st["idle_seconds"])
    t.pair("welcome wait", "%d" % st["welcome_wait_wake_ups"], "%d" % st["minimal_wait_wake_ups"], None, "0",
           st["welcome_wait_wake_ups"] == 0)
    t.add("  CPU in the welcome wait", "%.3f s" % st["welcome_wait_cpu_s"])
    t.pair("Main Menu prompt", "%d" % st["main_menu_wake_ups"], "%d" % st["minimal_wait_wake_ups"], None, "0",
           st["main_menu_wake_ups"] == 0)


def add_database(t, db):
    t.section("quendar-db against sqlite3, %d findings, one process a command (anchor: sqlite3 on a table "
              "with one column a descriptor)" % db["findings"])
    for name, f in db["pairs"].items():
        t.pair(name, fmt_ms(f["quendar_ms"]), fmt_ms(f["sqlite_ms"]), f["ratio"])
    t.add("  searches counted (both sides agree)", "%d" % len(db["searches"]))
    t.add("  listed: %r" % db["listed_search"], "%d matches" % db["listed_matches"])


def add_search(t, micro):
    scan = micro.get("BM_IndexPlainScan", {}).get("ns")
    t.section("Search over the full 820-finding index (anchor: one plain pass summing its 4,920 bytes, %s)"
              % fmt_ns(scan))
    for kind, label in (("BM_EvaluateSearch", "evaluateSearch"), ("BM_MatchFindings", "matchFindings")):
        worst = None
        for name, b in micro.items():
            if not name.startswith(kind + "/"):
                continue
            sel = name.split("/", 1)[1].replace("slots:", "").replace("/excluded:", " slots, excl=")
            t.pair("%s, %s" % (label, sel), fmt_ns(b["ns"]), fmt_ns(scan), b["ns"] / scan if scan else None)
            worst = max(worst or 0, b["ns"])
        if worst is not None and scan:
            t.pair("%s, slowest selection" % label, fmt_ns(worst), fmt_ns(scan), worst / scan, "within x4",
                   worst / scan <= 4)


def add_micro(t, micro):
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


def add_session(t, s):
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
    t.section("Terminal bytes against the screen cells that had to change, scripted session "
              "(anchor: the changed cells)")
    t.pair("bytes / changed cells", "%d" % s["session_bytes"], "%d" % s["session_cells"],
           s["session_bytes_per_cell"], "at most x1.5", s["session_bytes_per_cell"] <= 1.5)
    t.pair("bytes / cells changed to a glyph", "%d" % s["session_bytes"], "%d" % s["session_glyph_cells"],
           s["session_bytes_per_glyph_cell"])
    for step in s["steps"]:
        ratio = step["bytes"] / step["cells"] if step["cells"] else None
        t.pair(step["step"], "%d" % step["bytes"], "%d" % step["cells"], ratio)
    k = s["session_byte_kinds"]
    t.add("bytes: glyphs / SGR / moves / erases / other",
          "%d/%d/%d/%d/%d" % (k["text"], k["sgr"], k["move"], k["erase"], k["other"]))
    t.add("printed copy of the listing (PRINTER.TXT)", "%d bytes" % s["session_printed_bytes"])
    rss = s["peak_rss_kib"]
    t.add("peak resident memory (VmHWM)", fmt_kib(rss), "under 8 MiB", rss < 8 * KIB)


def add_sessions(t, m):
    t.section("%d sessions at once, each driven to Search Mode and through a search (%r, %d matches)"
              % (m["sessions"], m["search_term"], m["search_matches"]))
    t.add("sessions open and waiting when measured", "%d" % m["sessions_alive_when_measured"], "all",
          m["sessions_alive_when_measured"] == m["sessions"])
    t.add("resident memory of a session, largest", fmt_kib(m["rss_kib_max"]), "under 8 MiB",
          m["rss_kib_max"] < 8 * KIB)
    t.add("resident memory of a session, median", fmt_kib(m["rss_kib_median"]))
    t.add("peak resident memory (VmHWM), largest", fmt_kib(m["peak_rss_kib_max"]), "under 8 MiB",
          m["peak_rss_kib_max"] < 8 * KIB)
    t.add("unique memory (USS) of a session, largest", fmt_kib(m["uss_kib_max"]))
    t.add("unique memory (USS) of a session, median", fmt_kib(m["uss_kib_median"]))
    t.add("CPU of all sessions while they wait", "%.2f %%" % m["idle_cpu_percent_all"])
    t.add("wake-ups of all sessions while they wait", "%d in %.0f s" % (m["idle_wake_ups_all"], m["idle_seconds"]),
          "0", m["idle_wake_ups_all"] == 0)
    t.add("key echo with all open, p50 (%d keys)" % m["echoes"], fmt_ms(m["echo_ms_p50"]))
    t.add("key echo with all open, p99", fmt_ms(m["echo_ms_p99"]), "under 5 ms", m["echo_ms_p99"] < 5)
    t.add("key echo with all open, slowest", fmt_ms(m["echo_ms_max"]))


def run_script(name, args):
    out = subprocess.run([sys.executable, os.path.join(HERE, name), "--json"] + args, check=True,
                         stdout=subprocess.PIPE, text=True).stdout
    return json.loads(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=7, help="scripted sessions in the session benchmark")
    parser.add_argument("--quick", action="store_true", help="fewer repetitions (for trying the script)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    quick = args.quick

    build_full_database(build)
    # Other work on the machine delays the programs measured; at a raised
    # priority (when allowed) the figures say more about the programs.
    try:
        os.setpriority(os.PRIO_PROCESS, 0, -10)
    except OSError:
        pass
    figures = {"when": time.strftime("%Y-%m-%d %H:%M:%S UTC", time.gmtime()), "host_cpus": os.cpu_count(),
               "load_average_at_start": os.getloadavg(), "nice": os.getpriority(os.PRIO_PROCESS, 0)}
    figures["startup"] = run_script("startup_bench.py", ["--runs", "30" if quick else "150", "--idle",
                                                         "1" if quick else "3", build])
    figures["database"] = run_script("db_anchor_bench.py", ["--runs", "5" if quick else "40", build])
    micro = run_micro(build, quick)
    figures["micro"] = {name: b["ns"] for name, b in micro.items()}
    figures["session"] = run_session(build, 2 if quick else args.runs)
    figures["sessions"] = run_script("sessions_bench.py", ["--sessions", "200", "--echoes",
                                                           "200" if quick else "2000", build])
    figures["web"] = run_script("web_anchor_bench.py", ["--sessions", "50" if quick else "200,800", "--large",
                                                        "200" if quick else "2000,10000",
                                                        "--page-visits", "5" if quick else "15", build])
    figures["search_page"] = run_script("search_page_bench.py", ["--seconds", "3" if quick else "10", build])
    figures["load_average_at_end"] = os.getloadavg()

    t = Table()
    add_startup(t, figures["startup"])
    add_database(t, figures["database"])
    add_search(t, micro)
    add_micro(t, micro)
    add_session(t, figures["session"])
    add_sessions(t, figures["sessions"])
    sys.path.insert(0, HERE)
    import web_anchor_bench
    web_anchor_bench.add_to_table(t, figures["web"])
    import search_page_bench
    search_page_bench.add_to_table(t, figures["search_page"])
    report = t.text()
    goals = t.goals()
    missed = [name for name, status in goals if status != "met"]
    summary = "Goals: %d of %d met%s" % (len(goals) - len(missed), len(goals),
                                         "; missed: " + ", ".join(missed) if missed else "")
    load = ("Load average at start %.1f, at end %.1f (%d CPUs), benchmarks at nice %d; figures of a busy "
            "machine scatter." % (figures["load_average_at_start"][0], figures["load_average_at_end"][0],
                                  figures["host_cpus"], figures["nice"]))
    print(report)
    print(summary)
    print(load)

    figures["goals"] = dict(goals)
    with open(os.path.join(build, "bench-results.json"), "w") as f:
        json.dump(figures, f, indent=2)
    with open(os.path.join(build, "bench-results.txt"), "w") as f:
        f.write("QUENDAR benchmarks, %s\n%s\n%s\n%s\n" % (figures["when"], report, summary, load))
    print("Results written to %s and %s" % (os.path.join(build, "bench-results.txt"),
                                            os.path.join(build, "bench-results.json")))

    print()
    sys.path.insert(0, HERE)
    import session_bench
    s = figures["session"]
    print("Session steps (search term %r, %d matches; medians of %d sessions):"
          % (s["search_term"], s["search_matches"], s["runs"]["sessions"]))
    session_bench.print_steps(s["steps"])

    print()
    subprocess.run([sys.executable, os.path.join(HERE, "web_bench.py"), build], check=True)
    print()
    subprocess.run([sys.executable, os.path.join(HERE, "download_echo_bench.py"), build], check=True)


if __name__ == "__main__":
    main()
