"""The database the whole-program benchmarks run on: the build's 820-finding
full-db, or, when the build has none, one made the same way by the build's
own quendar-db (generate, then build). The program always runs in a fresh
working copy, so that its printed copy (PRINTER.TXT) lands there.
"""

import os
import shutil
import subprocess
import sys
import tempfile

# The formats have one Python home, beside the end-to-end tests.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from fixture_db import read_index  # noqa: E402

FINDINGS = 820


def built_full_database(build):
    """The build's full-db folder, made with the build's quendar-db when it is
    not there yet."""
    full = os.path.join(build, "full-db")
    if os.path.exists(os.path.join(full, "JINT.BIN")):
        return full
    tool = os.path.join(build, "quendar-db")
    if not os.access(tool, os.X_OK):
        raise SystemExit("no %s and no quendar-db in %s to make it: build first" % (full, build))
    source = os.path.join(build, "full-src")
    subprocess.run([tool, "generate", source, "--seed", "1", "--findings", str(FINDINGS)],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run([tool, "build", source, full], check=True, stdout=subprocess.DEVNULL)
    return full


def find_database(build):
    """A fresh working copy of the full database, and where it came from."""
    full = built_full_database(build)
    work = tempfile.mkdtemp(prefix="quendar-bench-")
    for name in os.listdir(full):
        path = os.path.join(full, name)
        if os.path.isfile(path) and name != "PRINTER.TXT":
            shutil.copy(path, work)
    return work, full


def choose_search_term(folder):
    """A term (a descriptor id, possibly excluded) that matches at least 300
    findings, preferring a required descriptor; with the count it matches."""
    total, carried = read_index(folder)
    counts = {d: sum(1 for c in carried if d in c) for d in range(1, 38)}
    required = [d for d in counts if counts[d] >= 300]
    if required:
        d = min(required, key=lambda x: counts[x])
        return str(d), counts[d], total
    d = min(counts, key=lambda x: counts[x])
    return "-%d" % d, total - counts[d], total
