#!/usr/bin/env python3
"""quendar-db against sqlite3 on the same 820 findings.

The anchor is Debian's sqlite3 command on a table of the same findings: one
row a finding (its number, identifier, reference letter and year, page and
text) and one 0/1 column a descriptor (d1 to d37), no index beyond the row
number, as a small database would naturally be kept. Each side answers the
same searches as a fresh process, the way a user runs either from a shell:

  - count, one search: `quendar-db count DIR FILE` with one line, against
    one `SELECT count(*) ... WHERE d2 = 1 AND d14 = 0`;
  - count, every search in one run: a file of them, against as many SELECTs;
  - search: `quendar-db search DIR TERMS` (the matched findings with their
    citations), against the SELECT of the same rows and columns.

The descriptors a search names come from `quendar-db search --json`, so the
two sides ask the same question; their counts are compared before anything
is timed. Times are medians of many runs taken in turns.

Usage: db_anchor_bench.py [--json] [--runs N] BUILD_DIR
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from bench_db import find_database, read_index  # noqa: E402

# Searches as a user types them in Search Mode.
SEARCHES = [
    "math",
    "math, -age 9",
    "reading, age 13, -rural",
    "overall",
    "-overall",
    "science, last asmt, female",
    "writing, age 17, -par<hs, -oth lang",
    "past asmt, trends, urban, white",
]

def read_findings(tool, folder):
    """(number, id, reference, year, page, text, set of descriptors) per
    finding: the descriptors from the index, the rest from the tool's own
    listing of a search and of its opposite, which between them hold all."""
    total, carried = read_index(folder)
    listed = {}
    for terms in ("overall", "-overall"):
        out = subprocess.run([tool, "search", "--json", "--", folder, terms], check=True, stdout=subprocess.PIPE,
                             text=True).stdout
        for f in json.loads(out)["findings"]:
            listed[f["record"]] = f
    if len(listed) != total:
        sys.exit("db_anchor_bench: the listings hold %d of %d findings" % (len(listed), total))
    return [(n, listed[n]["finding_id"], listed[n]["reference"]["letter"], listed[n]["reference"]["year"] or 0,
             listed[n]["page"], listed[n]["text"], carried[n - 1]) for n in range(1, total + 1)]


def sql_text(s):
    return "'" + s.replace("'", "''") + "'"


def make_sqlite(rows, path):
    columns = ", ".join("d%d INTEGER NOT NULL" % d for d in range(1, 38))
    lines = ["BEGIN;",
             "CREATE TABLE findings (finding INTEGER PRIMARY KEY, id TEXT, reference TEXT, year INTEGER, "
             "page TEXT, text TEXT, %s);" % columns]
    for n, fid, ref, year, page, text, ds in rows:
        flags = ", ".join("1" if d in ds else "0" for d in range(1, 38))
        lines.append("INSERT INTO findings VALUES (%d, %s, %s, %d, %s, %s, %s);"
                     % (n, sql_text(fid), sql_text(ref), year, sql_text(page), sql_text(text), flags))
    lines.append("COMMIT;")
    subprocess.run(["sqlite3", "-batch", path], input="\n".join(lines) + "\n", text=True, check=True,
                   stdout=subprocess.DEVNULL)


def selection_of(tool, folder, terms):
    out = subprocess.run([tool, "search", "--json", "--", folder, terms], check=True, stdout=subprocess.PIPE,
                         text=True).stdout
    result = json.loads(out)
    return [(s["descriptor_id"], s["excluded"]) for s in result["selection"]], result["count"]


def where(selection):
    return " AND ".join("d%d = %d" % (d, 0 if excluded else 1) for d, excluded in selection)


def timed(args, stdin=None):
    start = time.perf_counter()
    subprocess.run(args, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return (time.perf_counter() - start) * 1000


def compare(pairs, runs):
    """Runs each (name, quendar args, sqlite args) pair in turns; medians in ms."""
    results = {}
    for _ in range(runs):
        for name, ours, theirs in pairs:
            q = results.setdefault(name, ([], []))
            q[0].append(timed(ours))
            q[1].append(timed(theirs))
    return {name: {"quendar_ms": statistics.median(a), "sqlite_ms": statistics.median(b),
                   "ratio": statistics.median(a) / statistics.median(b)} for name, (a, b) in results.items()}


def measure(build, runs=30):
    tool = os.path.abspath(os.path.join(build, "quendar-db"))
    if not os.access(tool, os.X_OK):
        sys.exit("db_anchor_bench: %s is missing (build it first)" % tool)
    if shutil.which("sqlite3") is None:
        sys.exit("db_anchor_bench: the sqlite3 command is missing (make bench installs it)")
    folder, source = find_database(build)
    work = tempfile.mkdtemp(prefix="quendar-sqlite-")
    try:
        rows = read_findings(tool, folder)
        db = os.path.join(work, "findings.sqlite")
        make_sqlite(rows, db)
        sqlite = ["sqlite3", "-batch", "-init", "/dev/null", db]
        queries = []
        for terms in SEARCHES:
            selection, count = selection_of(tool, folder, terms)
            if not selection:
                sys.exit("db_anchor_bench: %r names no descriptor" % terms)
            cond = where(selection)
            got = subprocess.run(sqlite + ["SELECT count(*) FROM findings WHERE %s;" % cond], check=True,
                                 stdout=subprocess.PIPE, text=True).stdout.strip()
            if int(got) != count:
                sys.exit("db_anchor_bench: %r: quendar-db counts %d, sqlite3 %s" % (terms, count, got))
            queries.append((terms, cond, count))

        one = os.path.join(work, "one.txt")
        every = os.path.join(work, "every.txt")
        with open(one, "w") as f:
            f.write(queries[1][0] + "\n")
        with open(every, "w") as f:
            f.write("".join(q[0] + "\n" for q in queries))
        count_sql = lambda cond: "SELECT count(*) FROM findings WHERE %s;" % cond  # noqa: E731
        list_sql = ("SELECT finding, text, id, reference, year, page FROM findings WHERE %s ORDER BY finding;"
                    % queries[1][1])
        pairs = [
            ("count, one search", [tool, "count", folder, one], sqlite + [count_sql(queries[1][1])]),
            ("count, %d searches in one run" % len(queries), [tool, "count", folder, every],
             sqlite + [" ".join(count_sql(q[1]) for q in queries)]),
            ("search, list the matches", [tool, "search", "--", folder, queries[1][0]], sqlite + [list_sql]),
        ]
        for _ in range(3):  # warm the caches of both
            for _name, ours, theirs in pairs:
                timed(ours)
                timed(theirs)
        figures = compare(pairs, runs)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(work, ignore_errors=True)
    return {"database": source, "findings": len(rows), "runs": runs, "listed_search": queries[1][0],
            "listed_matches": queries[1][2], "searches": [q[0] for q in queries],
            "counts": [q[2] for q in queries], "pairs": figures}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=30, help="runs of each command")
    parser.add_argument("--json", action="store_true", help="print the figures as JSON")
    args = parser.parse_args()
    figures = measure(args.build, args.runs)
    if args.json:
        print(json.dumps(figures, indent=2))
        return
    for name, f in figures["pairs"].items():
        print("%-32s quendar-db %7.2f ms   sqlite3 %7.2f ms   x%.2f" % (name, f["quendar_ms"], f["sqlite_ms"],
                                                                       f["ratio"]))


if __name__ == "__main__":
    main()
