// Screen reader mode: the screen heard as lines. Once the output has been
// quiet for a moment, the rows that changed are said whole, top to bottom,
// in the page's live region; turning the mode on says the whole screen. A
// copy of the 25 rows stays in the accessibility tree, following the
// screen within a frame, and the terminal's input is named after the text
// on the cursor's row (the question being answered). F9 says where the
// cursor is. The mode is remembered in the browser.
"use strict";

window.quendarParts = window.quendarParts || {};

(function (page) {
  const ROWS = 25;
  const QUIET_MS = 100;
  const STORED = "quendar.screenReaderMode";

  function remembered() {
    try { return localStorage.getItem(STORED) === "on"; } catch { return false; }
  }

  // `el`: terminal (the screen's element), mirror (the copy of the rows),
  // said (the live region), button (the mode's toggle).
  function makeReader(term, el) {
    let on = false;
    let heard = Array(ROWS).fill("");    // the rows as last said
    let beeps = 0;                       // bells since then
    let quiet = null;
    let framed = false;
    for (let i = 0; i < ROWS; i++) el.mirror.append(document.createElement("div"));

    function rowsNow() {
      const buffer = term.buffer.active;
      const out = [];
      for (let i = 0; i < ROWS; i++) {
        const line = buffer.getLine(buffer.viewportY + i);
        out.push(line ? line.translateToString(true) : "");
      }
      return out;
    }

    // Says `lines`, each a line of its own.
    function say(lines) {
      const parts = lines.map((text) => {
        const p = document.createElement("div");
        p.textContent = text;
        return p;
      });
      el.said.replaceChildren(...parts);
    }

    function rowText(y, end) {
      const buffer = term.buffer.active;
      const line = buffer.getLine(buffer.viewportY + y);
      return line ? line.translateToString(true, 0, end).trim() : "";
    }
    const cursorRow = () => rowText(term.buffer.active.cursorY);

    // The question being answered: the text before the cursor on its row,
    // or, where an answer starts a row of its own, the row above with text.
    function question() {
      const buffer = term.buffer.active;
      const before = rowText(buffer.cursorY, buffer.cursorX);
      if (before) return before;
      for (let y = buffer.cursorY - 1; y >= Math.max(0, buffer.cursorY - 2); y--) {
        const text = rowText(y);
        if (text) return text;
      }
      return "";
    }

    // The input's name: the question, taken when the cursor comes to a row
    // or the screen around it changes, and kept while an answer is typed.
    let namedRow = -1;
    function nameInput(changedRows) {
      if (!term.textarea) return;
      const y = term.buffer.active.cursorY;
      if (y === namedRow && changedRows.every((i) => i === y)) return;
      namedRow = y;
      const asked = question();
      term.textarea.setAttribute("aria-label", asked ? "Answer to: " + asked : "The program's screen");
    }

    function mirror() {
      framed = false;
      const now = rowsNow();
      now.forEach((text, i) => {
        const row = el.mirror.children[i];
        if (row.textContent !== text) row.textContent = text;
      });
    }

    // The output has settled: the rows that changed since last said.
    function settle() {
      quiet = null;
      const now = rowsNow();
      const changedRows = [];
      now.forEach((text, i) => { if (text !== heard[i]) changedRows.push(i); });
      const changed = changedRows.map((i) => now[i]).filter((text) => text.trim() !== "");
      heard = now;
      nameInput(changedRows);
      const lines = beeps > 0 ? ["Beep."].concat(changed) : changed;
      beeps = 0;
      if (on && lines.length > 0) say(lines);
    }

    term.onWriteParsed(() => {
      if (on && !framed) {
        framed = true;
        requestAnimationFrame(mirror);
      }
      clearTimeout(quiet);
      quiet = setTimeout(settle, QUIET_MS);
    });

    function set(next, remember) {
      on = next;
      el.button.setAttribute("aria-pressed", String(on));
      el.mirror.hidden = !on;
      // In screen reader mode the screen's copy is what is read; the screen
      // itself is an application, which takes the keys as they are.
      if (remember) {
        try { localStorage.setItem(STORED, on ? "on" : "off"); } catch { /* for this visit only */ }
      }
      if (on) {
        mirror();
        heard = rowsNow();
        namedRow = -1;
        nameInput([]);
        say(heard.filter((text) => text.trim() !== ""));
      } else {
        el.said.replaceChildren();
      }
    }
    el.button.addEventListener("click", () => set(!on, true));
    if (remembered()) set(true, false);

    return {
      get on() { return on; },
      // The program's bell, said with the next lines.
      bell() {
        beeps++;
        clearTimeout(quiet);
        quiet = setTimeout(settle, QUIET_MS);
      },
      // Says the cursor's row and column, the text of its row and the
      // question being answered.
      position() {
        const buffer = term.buffer.active;
        const text = cursorRow();
        const asked = question();
        let where = "Row " + (buffer.cursorY + 1) + ", column " + (buffer.cursorX + 1) + ".";
        if (text) where += " The row reads: " + text;
        if (asked && !text.startsWith(asked)) where += (text ? ". " : " ") + "The question: " + asked;
        say([where]);
      },
      // The screen was cleared for a new session: everything on it is new.
      reset() {
        heard = Array(ROWS).fill("");
        namedRow = -1;
      },
    };
  }

  page.makeReader = makeReader;
})(window.quendarParts);
