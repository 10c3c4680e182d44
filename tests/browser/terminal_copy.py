#!/usr/bin/env python3
"""Makes the reference copy of a listing on a real terminal: the built
quendar in tmux (the end-to-end harness), a search, its listing with a
printed copy, then the Break key. The copy is left in OUT.

Usage: terminal_copy.py DATABASE OUT TERMS
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

import harness  # noqa: E402


def main():
    database, out, terms = sys.argv[1:4]
    folder = os.path.dirname(os.path.abspath(out))
    command = [harness.quendar_binary(), "--database", database, "--printer", os.path.abspath(out),
               "--printer-encoding", "utf-8"]
    with harness.Session(folder, command=command) as s:
        harness.to_search_mode(s)
        s.type_line("s")
        s.wait_for_text("What variables do you want to include?")
        s.tmux("send-keys", "-t", harness.TARGET, "-l", "--", terms)
        s.send_keys("Enter")
        s.wait_for_text("The following search has resulted in")
        s.type_line("l")
        s.wait_for_text("Do you want to print a copy?")
        s.type_line("y")
        s.wait_for_text("End of listing.")
        s.send_keys("Enter")
        s.wait_for_text(harness.SEARCH_MODE_PROMPT)
        s.send_keys("C-c")
        status = s.wait_exit()
    if not os.path.exists(out):
        sys.exit("terminal_copy: no copy was printed (exit status %s)" % status)


if __name__ == "__main__":
    main()
