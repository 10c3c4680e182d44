// The screen's font size. At the browser's own zoom and the page's own
// text size it is the largest that shows the whole 80 x 25 screen in the
// window; zoomed in, or enlarged with A+, the text grows with it and the
// screen scrolls inside its box instead of shrinking back; it is never
// smaller than 12 CSS px (a phone then scrolls the screen sideways). The
// page's text size is remembered in the browser.
"use strict";

window.quendarParts = window.quendarParts || {};

(function (page) {
  const COLUMNS = 80;
  const ROWS = 25;
  const SMALLEST = 12;
  const LARGEST_FIT = 28;
  const SCALES = [0.75, 0.875, 1, 1.25, 1.5, 1.75, 2];
  const STORED = "quendar.textSize";

  // The page's text size, an index into SCALES.
  function storedScale() {
    try {
      const at = SCALES.indexOf(Number(localStorage.getItem(STORED)));
      return at >= 0 ? at : SCALES.indexOf(1);
    } catch { return SCALES.indexOf(1); }
  }

  // `term` the terminal, `font` its font family; `el`: terminal, screen,
  // keybar, smaller, larger.
  function makeSizer(term, font, el) {
    let scaleAt = storedScale();
    // The device pixels of a CSS pixel at the browser's 100 %: the ratio
    // now, less the zoom a page opened already zoomed shows (Chromium gives
    // the window's outer size in screen pixels, its inner one in CSS pixels).
    const outer = window.outerWidth / window.innerWidth;
    const opened = Number.isFinite(outer) && Math.abs(outer - 1) > 0.1 ? outer : 1;
    const baseRatio = (window.devicePixelRatio || 1) / opened;
    const zoom = () => (window.devicePixelRatio || 1) / baseRatio;

    // The font's cell per pixel of font size, as the terminal measures it:
    // the advance of "W" and the font's height. DejaVu Sans Mono's until
    // measured.
    let cellRatio = { width: 0.6021, height: 1.1641 };
    function measureFont() {
      try {
        const context = new OffscreenCanvas(1, 1).getContext("2d");
        context.font = "100px " + font;
        const m = context.measureText("W");
        const height = m.fontBoundingBoxAscent + m.fontBoundingBoxDescent;
        if (m.width > 0 && height > 0) cellRatio = { width: m.width / 100, height: height / 100 };
      } catch { /* the ratio above */ }
    }

    // The screen's size at a font size, as the terminal rounds it: the row
    // to whole pixels, each cell's height to whole device pixels.
    function screenAt(size) {
      const ratio = window.devicePixelRatio || 1;
      return {
        width: Math.round(COLUMNS * cellRatio.width * size),
        height: Math.round(ROWS * Math.ceil(cellRatio.height * size * ratio) / ratio),
      };
    }

    // The room the window leaves the screen, in CSS pixels: the right and
    // bottom edges it must keep within (the key bar below it and the page's
    // side margins outside), and so the most it may measure; `scale` widens
    // the window as if at the browser's 100 %.
    let topAtFull = null;
    function roomForScreen(scale = 1) {
      const frame = el.terminal.getBoundingClientRect();
      const box = getComputedStyle(el.terminal);
      const bar = getComputedStyle(el.keybar).display === "none" ? 0 : el.keybar.getBoundingClientRect().height;
      const style = getComputedStyle(document.body);
      const margins = parseFloat(style.paddingRight) / 2 + parseFloat(style.paddingLeft) / 2;
      const right = document.documentElement.clientWidth - margins;
      // Below the screen: its frame's edge, then the page's own margin.
      const under = parseFloat(box.borderBottomWidth) + parseFloat(box.paddingBottom) + parseFloat(style.paddingBottom);
      const bottom = window.innerHeight - bar - under;
      // Where the screen stands unscrolled in its box.
      const left = frame.left + el.screen.scrollLeft + parseFloat(box.borderLeftWidth) + parseFloat(box.paddingLeft);
      const top = frame.top + el.screen.scrollTop + parseFloat(box.borderTopWidth) + parseFloat(box.paddingTop);
      // The page above the screen as it stood at 100 %, where seen: zoomed,
      // its text wraps onto more lines.
      if (scale === 1) topAtFull = top;
      const above = scale === 1 || topAtFull === null ? top : Math.min(top, topAtFull);
      const width = (right + margins) * scale - margins - left;
      const height = window.innerHeight * scale - bar - under - above;
      return { width, height, right, bottom, boxBottom: window.innerHeight - bar - parseFloat(style.paddingBottom) };
    }

    // The largest font size, in half pixels from 4 to LARGEST_FIT, whose
    // screen fits `room`.
    function fitFor(room) {
      let size = LARGEST_FIT;
      while (size > 4) {
        const screen = screenAt(size);
        if (screen.width <= room.width && screen.height <= room.height) break;
        size -= 0.5;
      }
      return size;
    }

    // The size wanted now, and whether the whole screen is meant to fit.
    function wanted() {
      const z = zoom();
      const scale = SCALES[scaleAt];
      const atFull = Math.abs(z - 1) < 0.05;
      const fits = atFull && scale === 1;
      const size = Math.max(SMALLEST, Math.round(fitFor(roomForScreen(atFull ? 1 : z)) * scale * 2) / 2);
      return { size, fits };
    }

    let fitting = false;
    function fit() {
      if (!term.element || fitting) return;
      fitting = true;
      try {
        const room = roomForScreen();
        // The screen's box ends at the window's bottom (or the key bar).
        const boxTop = el.screen.getBoundingClientRect().top;
        el.screen.style.setProperty("--screen-room", Math.max(120, Math.floor(room.boxBottom - boxTop)) + "px");
        const screen = term.element.querySelector(".xterm-screen");
        let { size, fits } = wanted();
        // The size the terminal takes is checked where the whole screen is
        // meant to fit: a step down where it turns out too large after all.
        for (let tries = 0; tries < 8; tries++) {
          if (term.options.fontSize !== size) term.options.fontSize = size;
          const now = screen.getBoundingClientRect();
          if (!fits || (now.right <= room.right && now.bottom <= room.bottom) || size <= SMALLEST) break;
          size -= 0.5;
        }
      } finally {
        fitting = false;
      }
      keepCursorInView();
    }

    let queued = false;
    function queueFit() {
      if (queued) return;
      queued = true;
      requestAnimationFrame(() => { queued = false; fit(); });
    }

    // A screen larger than its box keeps the cursor's cell in view.
    function keepCursorInView() {
      const box = el.screen;
      if (!term.element || (box.scrollWidth <= box.clientWidth && box.scrollHeight <= box.clientHeight)) return;
      const screen = term.element.querySelector(".xterm-screen").getBoundingClientRect();
      const frame = box.getBoundingClientRect();
      const buffer = term.buffer.active;
      const cell = { width: screen.width / COLUMNS, height: screen.height / ROWS };
      const x = screen.left - frame.left + box.scrollLeft + buffer.cursorX * cell.width;
      const y = screen.top - frame.top + box.scrollTop + buffer.cursorY * cell.height;
      if (x < box.scrollLeft || x + cell.width > box.scrollLeft + box.clientWidth)
        box.scrollLeft = Math.max(0, x - box.clientWidth / 2);
      if (y < box.scrollTop || y + cell.height > box.scrollTop + box.clientHeight)
        box.scrollTop = Math.max(0, y - box.clientHeight / 2);
    }

    function showScale() {
      el.smaller.setAttribute("aria-disabled", String(scaleAt === 0));
      el.larger.setAttribute("aria-disabled", String(scaleAt === SCALES.length - 1));
    }
    function step(by) {
      const next = Math.min(SCALES.length - 1, Math.max(0, scaleAt + by));
      if (next === scaleAt) return;
      scaleAt = next;
      try { localStorage.setItem(STORED, String(SCALES[scaleAt])); } catch { /* for this visit only */ }
      showScale();
      fit();
    }
    el.smaller.addEventListener("click", () => step(-1));
    el.larger.addEventListener("click", () => step(1));
    showScale();

    window.addEventListener("resize", queueFit);
    // The header and the session's bar change height with their text.
    for (const part of [document.querySelector("header"), document.getElementById("bar")])
      new ResizeObserver(queueFit).observe(part);
    term.onCursorMove(keepCursorInView);

    return {
      measureFont,
      fit,
      // The size to open the terminal at.
      opening() { return wanted().size; },
      get scale() { return SCALES[scaleAt]; },
    };
  }

  page.makeSizer = makeSizer;
})(window.quendarParts);
