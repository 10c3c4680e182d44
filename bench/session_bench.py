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

The bytes are fed into a small VT100/xterm screen emulator written here. The
changed cells are the lower bound for the bytes: between two settled screens
(after each answer), the cells that differ, the previous screen shifted by
the best number of scrolled rows first, plus every cell written during the
step that scrolled off the top before the step ended. An erase blanks many
cells for a few bytes, so the cells changed to a glyph are counted as well:
every one of those costs at least one byte. The bytes are also split by what
they do (glyphs, SGR, cursor moves, erases, the rest), step by step.

The database is the build's full-db folder when it exists, otherwise an
820-finding database written here; the program runs in a scratch copy, so
the printed copy (PRINTER.TXT) lands there.

Usage: session_bench.py [--json] [--runs N] BUILD_DIR
"""

import argparse
import json
import os
import re
import shutil
import statistics
import sys
import tempfile
import threading
import time

# The memory-image container has one Python home, beside the end-to-end tests.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from fixture_db import memory_image, memory_image_words  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pty_spawn  # noqa: E402

ROWS, COLS = 25, 80
DEFAULT_ATTR = (None, None, 0)  # foreground, background, flags

# ---------------------------------------------------------------------------
# The screen emulator.

_SGR_FLAGS = {1: 1, 2: 2, 3: 4, 4: 8, 5: 16, 7: 32, 8: 64, 9: 128}
_SGR_CLEAR = {21: 1, 22: 1 | 2, 23: 4, 24: 8, 25: 16, 27: 32, 28: 64, 29: 128}


class Screen:
    """Enough of an xterm for what ncurses sends with TERM=xterm-256color:
    cursor moves, scroll regions, erase, insert/delete, SGR, REP, the
    alternate screen and UTF-8 text (every glyph one cell wide)."""

    def __init__(self, rows=ROWS, cols=COLS):
        self.rows, self.cols = rows, cols
        self.chars = [[" "] * cols for _ in range(rows)]
        self.attrs = [[DEFAULT_ATTR] * cols for _ in range(rows)]
        self.dirty = [[False] * cols for _ in range(rows)]
        self.row = self.col = 0
        self.wrap_pending = False
        self.attr = DEFAULT_ATTR
        self.top, self.bottom = 0, rows - 1
        self.saved = (0, 0, DEFAULT_ATTR)
        self.scrolled_dirty = 0   # cells written this step and scrolled away
        self.scrolled_glyphs = 0  # of those, the ones that hold a glyph
        self.last_char = " "
        self._pending = b""
        self._utf8 = b""
        # Bytes fed, by what they do: glyphs, SGR, cursor moves, erases, the rest.
        self.kinds = dict.fromkeys(("text", "sgr", "move", "erase", "other"), 0)

    # -- cells
    def _blank_attr(self):
        return (None, self.attr[1], 0)

    def _put(self, r, c, ch, attr):
        if self.chars[r][c] != ch or self.attrs[r][c] != attr:
            self.chars[r][c] = ch
            self.attrs[r][c] = attr
            self.dirty[r][c] = True

    def _blank_row(self):
        return [" "] * self.cols, [self._blank_attr()] * self.cols, [False] * self.cols

    def _erase(self, r, c0, c1):
        blank = self._blank_attr()
        for c in range(max(c0, 0), min(c1, self.cols)):
            self._put(r, c, " ", blank)

    # -- scrolling
    def _scroll_up(self, n=1, top=None):
        top = self.top if top is None else top
        for _ in range(n):
            if top == 0:
                self.scrolled_dirty += sum(self.dirty[top])
                self.scrolled_glyphs += sum(1 for c in range(self.cols)
                                            if self.dirty[top][c] and self.chars[top][c] != " ")
            for grid in (self.chars, self.attrs, self.dirty):
                del grid[top]
            ch, at, di = self._blank_row()
            self.chars.insert(self.bottom, ch)
            self.attrs.insert(self.bottom, at)
            self.dirty.insert(self.bottom, di)
            # The new blank row differs from what stood there before.
            self.dirty[self.bottom] = [self.chars[self.bottom][c] != " " for c in range(self.cols)]

    def _scroll_down(self, n=1, top=None):
        top = self.top if top is None else top
        for _ in range(n):
            for grid in (self.chars, self.attrs, self.dirty):
                del grid[self.bottom]
            ch, at, di = self._blank_row()
            self.chars.insert(top, ch)
            self.attrs.insert(top, at)
            self.dirty.insert(top, di)

    def _index(self):
        if self.row == self.bottom:
            self._scroll_up()
        elif self.row < self.rows - 1:
            self.row += 1

    # -- text
    def _text(self, s):
        attr = self.attr
        for ch in s:
            if self.wrap_pending:
                self.col = 0
                self._index()
                self.wrap_pending = False
            self._put(self.row, self.col, ch, attr)
            self.last_char = ch
            if self.col == self.cols - 1:
                self.wrap_pending = True
            else:
                self.col += 1

    def _control(self, b):
        self.wrap_pending = False if b in (8, 10, 11, 12, 13) else self.wrap_pending
        if b == 8:
            if self.col > 0:
                self.col -= 1
        elif b == 9:
            self.col = min(self.cols - 1, (self.col // 8 + 1) * 8)
        elif b in (10, 11, 12):
            self._index()
        elif b == 13:
            self.col = 0

    # -- escape sequences
    def _move(self, r, c):
        self.row = min(max(r, 0), self.rows - 1)
        self.col = min(max(c, 0), self.cols - 1)
        self.wrap_pending = False

    def _sgr(self, params):
        fg, bg, flags = self.attr
        if not params:
            params = [0]
        i = 0
        while i < len(params):
            p = params[i]
            if p == 0:
                fg, bg, flags = None, None, 0
            elif p in _SGR_FLAGS:
                flags |= _SGR_FLAGS[p]
            elif p in _SGR_CLEAR:
                flags &= ~_SGR_CLEAR[p]
            elif 30 <= p <= 37 or 90 <= p <= 97:
                fg = p
            elif p == 39:
                fg = None
            elif 40 <= p <= 47 or 100 <= p <= 107:
                bg = p
            elif p == 49:
                bg = None
            elif p in (38, 48) and i + 1 < len(params):
                if params[i + 1] == 5 and i + 2 < len(params):
                    value = ("x", params[i + 2])
                    i += 2
                elif params[i + 1] == 2 and i + 4 < len(params):
                    value = ("rgb", tuple(params[i + 2:i + 5]))
                    i += 4
                else:
                    value = None
                if p == 38:
                    fg = value
                else:
                    bg = value
            i += 1
        self.attr = (fg, bg, flags)

    def _csi(self, private, params, final):
        p = params
        n = (p[0] if p and p[0] else 1)
        if private:
            if final in "hl" and 1049 in p:
                # Alternate screen: xterm clears it on entry.
                if final == "h":
                    self.saved = (self.row, self.col, self.attr)
                    for r in range(self.rows):
                        self._erase(r, 0, self.cols)
                else:
                    self.row, self.col, self.attr = self.saved
            return
        if final == "m":
            self._sgr(p)
        elif final in "Hf":
            r = p[0] if len(p) > 0 and p[0] else 1
            c = p[1] if len(p) > 1 and p[1] else 1
            self._move(r - 1, c - 1)
        elif final == "A":
            self._move(max(self.row - n, self.top if self.row >= self.top else 0), self.col)
        elif final == "B":
            self._move(min(self.row + n, self.bottom if self.row <= self.bottom else self.rows - 1), self.col)
        elif final == "C":
            self._move(self.row, self.col + n)
        elif final == "D":
            self._move(self.row, self.col - n)
        elif final == "E":
            self._move(self.row + n, 0)
        elif final == "F":
            self._move(self.row - n, 0)
        elif final in "G`":
            self._move(self.row, n - 1)
        elif final == "d":
            self._move(n - 1, self.col)
        elif final == "J":
            mode = p[0] if p else 0
            if mode == 0:
                self._erase(self.row, self.col, self.cols)
                for r in range(self.row + 1, self.rows):
                    self._erase(r, 0, self.cols)
            elif mode == 1:
                for r in range(0, self.row):
                    self._erase(r, 0, self.cols)
                self._erase(self.row, 0, self.col + 1)
            elif mode in (2, 3):
                for r in range(self.rows):
                    self._erase(r, 0, self.cols)
        elif final == "K":
            mode = p[0] if p else 0
            if mode == 0:
                self._erase(self.row, self.col, self.cols)
            elif mode == 1:
                self._erase(self.row, 0, self.col + 1)
            else:
                self._erase(self.row, 0, self.cols)
        elif final == "X":
            self._erase(self.row, self.col, self.col + n)
        elif final == "@":
            line_c, line_a = self.chars[self.row], self.attrs[self.row]
            old = list(zip(line_c, line_a))
            shifted = old[:self.col] + [(" ", self._blank_attr())] * n + old[self.col:]
            for c in range(self.col, self.cols):
                self._put(self.row, c, shifted[c][0], shifted[c][1])
        elif final == "P":
            old = list(zip(self.chars[self.row], self.attrs[self.row]))
            shifted = old[:self.col] + old[self.col + n:] + [(" ", self._blank_attr())] * n
            for c in range(self.col, self.cols):
                self._put(self.row, c, shifted[c][0], shifted[c][1])
        elif final == "L":
            if self.top <= self.row <= self.bottom:
                self._scroll_down(n, top=self.row)
        elif final == "M":
            if self.top <= self.row <= self.bottom:
                self._scroll_up(n, top=self.row)
        elif final == "S":
            self._scroll_up(n)
        elif final == "T":
            self._scroll_down(n)
        elif final == "b":
            self._text(self.last_char * n)
        elif final == "r":
            top = p[0] if len(p) > 0 and p[0] else 1
            bottom = p[1] if len(p) > 1 and p[1] else self.rows
            self.top, self.bottom = top - 1, min(bottom, self.rows) - 1
            self._move(0, 0)
        elif final == "s":
            self.saved = (self.row, self.col, self.attr)
        elif final == "u":
            self.row, self.col, self.attr = self.saved
        # Anything else (modes, reports, window operations) draws nothing.

    _CSI = re.compile(rb"\x1b\[([<=>?]?)([0-9;:]*)([ -/]*)([@-~])")
    _OSC = re.compile(rb"\x1b[\]P_^].*?(?:\x07|\x1b\\)", re.S)

    def feed(self, data):
        data = self._pending + data
        self._pending = b""
        i, n = 0, len(data)
        while i < n:
            b = data[i]
            if b == 0x1B:
                if i + 1 >= n:
                    self._pending = data[i:]
                    return
                nxt = data[i + 1]
                if nxt == 0x5B:  # CSI
                    m = self._CSI.match(data, i)
                    if not m:
                        if re.match(rb"\x1b\[[<=>?]?[0-9;:]*[ -/]*$", data[i:]):
                            self._pending = data[i:]
                            return
                        i += 2
                        continue
                    params = [int(x) if x else 0 for x in re.split(rb"[;:]", m.group(2))] if m.group(2) else []
                    final = chr(m.group(4)[0])
                    self._csi(m.group(1) == b"?", params, final)
                    kind = ("sgr" if final == "m" and not m.group(1) else "move" if final in "HfABCDEFG`d"
                            else "erase" if final in "JKX" else "other")
                    self.kinds[kind] += m.end() - i
                    i = m.end()
                elif nxt in (0x5D, 0x50, 0x5F, 0x5E):  # OSC, DCS, APC, PM
                    m = self._OSC.match(data, i)
                    if not m:
                        self._pending = data[i:]
                        return
                    i = m.end()
                elif nxt in (0x28, 0x29, 0x2A, 0x2B, 0x23, 0x25, 0x20):  # charset and the like
                    if i + 2 >= n:
                        self._pending = data[i:]
                        return
                    i += 3
                else:
                    if nxt == 0x37:
                        self.saved = (self.row, self.col, self.attr)
                    elif nxt == 0x38:
                        self.row, self.col, self.attr = self.saved
                        self.wrap_pending = False
                    elif nxt == 0x4D:  # reverse index
                        if self.row == self.top:
                            self._scroll_down()
                        elif self.row > 0:
                            self.row -= 1
                    elif nxt == 0x44:
                        self._index()
                    elif nxt == 0x45:
                        self.col = 0
                        self._index()
                    elif nxt == 0x63:
                        self.__init__(self.rows, self.cols)
                    i += 2
            elif b < 0x20 or b == 0x7F:
                self._control(b)
                self.kinds["move" if b in (8, 9, 10, 13) else "other"] += 1
                i += 1
            else:
                j = i
                while j < n and data[j] >= 0x20 and data[j] != 0x7F and data[j] != 0x1B:
                    j += 1
                chunk = self._utf8 + data[i:j]
                self._utf8 = b""
                # Keep an incomplete UTF-8 sequence at the end for the next feed.
                k = len(chunk)
                back = 0
                while back < 4 and k - back - 1 >= 0 and (chunk[k - back - 1] & 0xC0) == 0x80:
                    back += 1
                if k - back - 1 >= 0 and chunk[k - back - 1] >= 0xC0:
                    lead = chunk[k - back - 1]
                    need = 2 if lead < 0xE0 else 3 if lead < 0xF0 else 4
                    if back + 1 < need:
                        self._utf8 = chunk[k - back - 1:]
                        chunk = chunk[:k - back - 1]
                self._text(chunk.decode("utf-8", "replace"))
                self.kinds["text"] += j - i
                i = j

    # -- reading the screen
    def row_text(self, r):
        """Row r (1-based) with trailing blanks removed."""
        return "".join(self.chars[r - 1]).rstrip()

    def text(self):
        return "\n".join(self.row_text(r) for r in range(1, self.rows + 1))

    def contains(self, s):
        return any(s in "".join(line) for line in self.chars)

    def cursor(self):
        return self.row + 1, self.col + 1

    def snapshot(self):
        return [list(zip(self.chars[r], self.attrs[r])) for r in range(self.rows)]

    def take_step(self, previous):
        """The cells that had to change since `previous` (a snapshot): the
        best scroll-aware difference plus the written cells scrolled away;
        and how many of them now hold a glyph (a blank can be had in bulk by
        an erase, a glyph costs at least one byte). Starts a new step."""
        current = self.snapshot()
        blank_row = [(" ", DEFAULT_ATTR)] * self.cols
        best = None
        for k in range(0, self.bottom - self.top + 2):
            changed = glyphs = 0
            for r in range(self.rows):
                if self.top <= r <= self.bottom:
                    src = r + k
                    before = previous[src] if src <= self.bottom else blank_row
                else:
                    before = previous[r]
                now = current[r]
                if before != now:
                    for a, b in zip(before, now):
                        if a != b:
                            changed += 1
                            if b[0] != " ":
                                glyphs += 1
                if best is not None and changed >= best[0]:
                    break
            if best is None or changed < best[0]:
                best = (changed, glyphs)
            if best[0] == 0:
                break
        total = (best[0] + self.scrolled_dirty, best[1] + self.scrolled_glyphs)
        self.scrolled_dirty = self.scrolled_glyphs = 0
        self.dirty = [[False] * self.cols for _ in range(self.rows)]
        return total, current


def blank_snapshot():
    return [[(" ", DEFAULT_ATTR)] * COLS for _ in range(ROWS)]


# ---------------------------------------------------------------------------
# The 820-finding database.

DESCRIPTOR_COUNT = 37


def index_row(descriptors):
    row = [0, 0, 0]
    for d in descriptors:
        p = DESCRIPTOR_COUNT - d
        row[p // 14] |= 1 << (p % 14)
    return row


def page_file(title, lines):
    return ("\r\n".join([title] + lines) + "\r\n\x1a").encode("latin-1")


def write_database(folder, findings=820):
    """Writes an 820-finding database of our own (used when the build has no
    full database): descriptor 18 (OVERALL RESULTS) is carried by about 60 %
    of the findings, so that searching for it lists the full 300."""
    seed = 12345

    def rnd():
        nonlocal seed
        seed = (seed * 1103515245 + 12345) & 0xFFFFFFFF
        return (seed >> 16) & 0x7FFF

    summary = [0] * 38
    index, records = [], bytearray()
    words = ("The proportion of seventeen-year-olds who answered the exercise correctly "
             "rose by four points between the second and the third assessment, while "
             "nine-year-olds in rural areas showed no change in science or in writing. ").split()
    for f in range(1, findings + 1):
        d = {1 + rnd() % 5, 6 if rnd() % 2 else 7, 8 + rnd() % 3, 14 + rnd() % 4}
        if rnd() % 100 < 60:
            d.add(18)
        for x in range(19, 38):
            if rnd() % 100 < 25:
                d.add(x)
        for x in d:
            summary[x] += 1
        index += index_row(d)
        length = 120 + rnd() % 120
        text, w = "", rnd() % len(words)
        while len(text) + len(words[w % len(words)]) + 1 <= length:
            text += words[w % len(words)] + " "
            w += 1
        rec = ("%04d" % f).encode() + bytes([65 + f % 26]) + ("%-5d" % (1 + f % 300)).encode()
        rec += text.ljust(246)[:246].encode("latin-1")
        records += rec
    summary[0] = findings
    with open(os.path.join(folder, "JSUM.BIN"), "wb") as out:
        out.write(memory_image(summary))
    with open(os.path.join(folder, "JINT.BIN"), "wb") as out:
        out.write(memory_image(index))
    with open(os.path.join(folder, "REFYR.BIN"), "wb") as out:
        out.write(memory_image([1969 + k for k in range(30)]))
    with open(os.path.join(folder, "DBFIND.DAT"), "wb") as out:
        out.write(bytes(records))
    body = ["Line %d of this page tells the user something about the survey." % i for i in range(1, 41)]
    for name in ["@H%s.OVL" % c for c in "ABCDEFGHIJ"] + ["@SB.OVL", "@SD.OVL"]:
        with open(os.path.join(folder, name), "wb") as out:
            out.write(page_file("title of " + name, body))


def read_index(folder):
    """The finding count and each finding's set of descriptors."""
    def words(name):
        with open(os.path.join(folder, name), "rb") as f:
            return memory_image_words(f.read())
    summary, jint = words("JSUM.BIN"), words("JINT.BIN")
    total = summary[0]
    carried = []
    for f in range(total):
        row = jint[3 * f:3 * f + 3] + [0, 0, 0]
        carried.append({d for d in range(1, 38)
                        if row[(37 - d) // 14] & (1 << ((37 - d) % 14))})
    return total, carried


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


def find_database(build):
    """The build's full database, or one written here; a fresh working copy
    either way (the printed copy lands in it)."""
    work = tempfile.mkdtemp(prefix="quendar-bench-")
    full = os.path.join(build, "full-db")
    source = "own 820-finding database (bench/session_bench.py)"
    if os.path.exists(os.path.join(full, "JINT.BIN")):
        for name in os.listdir(full):
            path = os.path.join(full, name)
            if os.path.isfile(path) and name != "PRINTER.TXT":
                shutil.copy(path, work)
        source = full
    else:
        write_database(work)
    return work, source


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
