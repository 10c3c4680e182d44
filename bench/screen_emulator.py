"""A small VT100/xterm screen emulator for the benchmarks: enough of what
ncurses sends with TERM=xterm-256color (cursor moves, scroll regions, erase,
insert/delete, SGR, REP, the alternate screen, UTF-8 text) to know every
cell, and which cells each stretch of output changed.
"""

import re

ROWS, COLS = 25, 80
DEFAULT_ATTR = (None, None, 0)  # foreground, background, flags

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
