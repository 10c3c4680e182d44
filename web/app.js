// The page around a QUENDAR session: the 80 x 25 terminal sized to the
// window, the session's state in words and in the title, the printed
// copies, screen reader mode and the key bar. The connection is
// connection.js's, the keys keys.js's, the output mapping blink.js's.
"use strict";

(function (parts) {
  const COLUMNS = 80;
  const ROWS = 25;
  const FONT = '"QUENDAR Terminal", "DejaVu Sans Mono", monospace';
  const READER = "quendar.screenReaderMode";

  // The PC text colours, in the terminal's ANSI order. Brown, the colour
  // the program writes in, is a shade lighter than the PC's #aa5500, so that
  // it stands out from black by more than 4.5 to 1.
  const theme = {
    background: "#000000", foreground: "#aaaaaa", cursor: "#b85c00", cursorAccent: "#000000",
    selectionBackground: "#aaaaaa", selectionForeground: "#000000",
    black: "#000000", red: "#aa0000", green: "#00aa00", yellow: "#b85c00",
    blue: "#0000aa", magenta: "#aa00aa", cyan: "#00aaaa", white: "#aaaaaa",
    brightBlack: "#555555", brightRed: "#ff5555", brightGreen: "#55ff55", brightYellow: "#ffff55",
    brightBlue: "#5555ff", brightMagenta: "#ff55ff", brightCyan: "#55ffff", brightWhite: "#ffffff",
  };

  const el = {};
  for (const id of ["terminal", "screen", "overlay", "status", "restart", "copies-link", "copies", "copies-list",
    "copies-close", "reader", "news", "keybar"])
    el[id.replace(/-(\w)/g, (_, c) => c.toUpperCase())] = document.getElementById(id);

  function readerWanted() {
    try { return localStorage.getItem(READER) === "on"; } catch { return false; }
  }

  // The steps of the page's start, as performance marks: this script
  // running (the terminal component loaded), the terminal made, opened, and
  // fitted to the window.
  performance.mark("quendar-app");
  const term = new Terminal({
    cols: COLUMNS, rows: ROWS, fontFamily: FONT, fontSize: 16,
    theme, cursorBlink: true, scrollback: 0, allowProposedApi: false,
    convertEol: false, macOptionIsMeta: false, drawBoldTextInBrightColors: true,
    screenReaderMode: readerWanted(),
  });
  performance.mark("quendar-terminal-made");

  // Whether the program has asked for keys reported with their modifiers.
  let reportModifiers = false;
  const setKeyReports = (level) => { reportModifiers = level > 0; };
  let mapBlink = parts.makeBlinkMapper(setKeyReports);
  const encoder = new TextEncoder();
  const session = { state: "connecting", id: null, copyKey: null, copies: 0, ended: null, grace: null };
  let connection = null;
  let firstOutput = true;

  // ---- The session's state: the status line, the title, the dimmed screen.

  function setStatus(text) {
    if (el.status.textContent !== text) el.status.textContent = text;
  }

  const ENDED = {
    program: "The program has ended.",
    idle: "The session was ended because no key was pressed for a long time.",
    server: "The server was stopped.",
    gone: "The session is no longer there: it was left without a page for too long.",
    lost: "The connection to the server was lost, and the session with it.",
  };

  function showState(state, detail) {
    session.state = state;
    const dim = state === "reconnecting" || (state === "connecting" && session.id !== null);
    el.screen.classList.toggle("away", dim);
    el.overlay.hidden = !dim;
    let title = "connecting";
    el.restart.hidden = true;
    if (state === "connecting") {
      setStatus("Connecting...");
    } else if (state === "running") {
      title = "running";
      setStatus("Connected: the program is running.");
    } else if (state === "reconnecting") {
      title = "reconnecting";
      if (detail === "restarting") setStatus("The server is restarting. Reconnecting in a moment...");
      else if (session.id === null) setStatus("The server cannot be reached. Trying again in " + detail + " s.");
      else setStatus("The connection was lost. Reconnecting in " + detail + " s; keys typed meanwhile are not sent.");
    } else if (state === "ended") {
      title = "ended";
      session.ended = detail;
      setStatus(ENDED[detail] || "The program could not be started.");
      offer("Start again", () => connection.restart());
    } else if (state === "taken") {
      title = "ended";
      setStatus("This session was taken over in another tab or window.");
      offer("Continue here", () => connection.again());
    } else if (state === "full") {
      title = "ended";
      setStatus((detail ? "All " + detail + " sessions are in use." : "All sessions are in use.") +
        " Please try again in a little while.");
      offer("Try again", () => connection.again());
    } else if (state === "limited") {
      title = "ended";
      setStatus("Too many sessions have been started from here. Please try again in a little while.");
      offer("Try again", () => connection.again());
    }
    document.title = "QUENDAR (" + title + ") - TOLV Information Retrieval System";
    fit();
  }

  let offered = null;
  function offer(label, action) {
    el.restart.textContent = label;
    el.restart.hidden = false;
    offered = action;
  }

  el.restart.addEventListener("click", () => {
    const action = offered;
    offered = null;
    el.restart.hidden = true;
    if (session.state === "ended") {
      forgetSession();
      term.reset();
      restartOutput();
    }
    if (action) action();
    term.focus();
  });

  function restartOutput() {
    reportModifiers = false;
    mapBlink = parts.makeBlinkMapper(setKeyReports);
  }

  function forgetSession() {
    session.id = null;
    session.copyKey = null;
    session.ended = null;
    closeCopies(false);
    showCopies(0, false);
    el.news.replaceChildren();
  }

  // ---- The printed copies: the link, the list, the announcement.

  function showCopies(count, announce) {
    const before = session.copies;
    session.copies = count;
    el.copiesLink.hidden = count === 0;
    el.copiesLink.textContent = "Printed copies (" + count + ")";
    if (!el.copies.hidden) listCopies();
    if (announce && count > before) {
      const link = copyLink(count, "Download copy " + count);
      el.news.replaceChildren("Copy " + count + " printed. ", link);
    }
    fit();
  }

  function authorised() {
    return { headers: { Authorization: "Bearer " + session.copyKey }, cache: "no-store" };
  }

  // A link that fetches copy `number` with the session's copy key and
  // offers it as a file; the keys then go back to the terminal.
  function copyLink(number, text) {
    const a = document.createElement("a");
    a.href = "#copy-" + number;
    a.textContent = text;
    a.addEventListener("click", async (event) => {
      event.preventDefault();
      try {
        const answer = await fetch("/copies/" + encodeURIComponent(session.id) + "/" + number, authorised());
        if (!answer.ok) throw new Error(String(answer.status));
        const url = URL.createObjectURL(await answer.blob());
        const save = document.createElement("a");
        save.href = url;
        save.download = "quendar-copy-" + number + ".txt";
        document.body.append(save);
        save.click();
        save.remove();
        setTimeout(() => URL.revokeObjectURL(url), 60000);
      } catch {
        el.news.textContent = "Copy " + number + " could not be fetched: it is no longer kept.";
      }
      term.focus();
    });
    return a;
  }

  async function listCopies() {
    if (!session.id) return;
    let list = null;
    try {
      const answer = await fetch("/copies/" + encodeURIComponent(session.id), authorised());
      if (answer.ok) list = (await answer.json()).copies;
    } catch { /* said below */ }
    el.copiesList.replaceChildren();
    if (!list) {
      const li = document.createElement("li");
      li.textContent = "The copies are no longer kept.";
      el.copiesList.append(li);
      return;
    }
    for (const copy of list) {
      const li = document.createElement("li");
      li.append(copyLink(copy.number, "Copy " + copy.number + " (" + copy.size + " bytes)"));
      el.copiesList.append(li);
    }
  }

  function closeCopies(focusTerminal) {
    el.copies.hidden = true;
    el.copiesLink.setAttribute("aria-expanded", "false");
    if (focusTerminal) term.focus();
  }

  el.copiesLink.addEventListener("click", (event) => {
    event.preventDefault();
    if (!el.copies.hidden) {
      closeCopies(true);
      return;
    }
    el.copies.hidden = false;
    el.copiesLink.setAttribute("aria-expanded", "true");
    listCopies();
  });
  el.copiesClose.addEventListener("click", () => closeCopies(true));
  el.copies.addEventListener("keydown", (event) => {
    if (event.key === "Escape") closeCopies(true);
  });

  // ---- Screen reader mode: the screen's rows in the accessibility tree.

  function showReader(on) {
    el.reader.setAttribute("aria-pressed", String(on));
    // In screen reader mode the screen is a region to read; otherwise an
    // application, which takes the keys as they are.
    el.terminal.setAttribute("role", on ? "region" : "application");
  }
  el.reader.addEventListener("click", () => {
    const on = el.reader.getAttribute("aria-pressed") !== "true";
    term.options.screenReaderMode = on;
    try { localStorage.setItem(READER, on ? "on" : "off"); } catch { /* for this visit only */ }
    showReader(on);
  });
  showReader(term.options.screenReaderMode);

  // ---- Keys: to the program while connected; said so otherwise.

  function send(text) {
    const sent = connection !== null && connection.send(typeof text === "string" ? encoder.encode(text) : text);
    // While the page waits for its connection, keys are not kept for later.
    if (!sent && (session.state === "reconnecting" || session.state === "connecting"))
      setStatus("Not connected: keys typed now are not sent. " +
        (session.state === "reconnecting" ? "Reconnecting..." : "Connecting..."));
    return sent;
  }

  parts.attachKeys(term, el.terminal, send, () => reportModifiers);
  term.onData((data) => send(data));
  term.onBinary((data) => send(Uint8Array.from(data, (c) => c.charCodeAt(0) & 255)));

  for (const button of el.keybar.querySelectorAll("button[data-key]")) {
    // The focus stays in the terminal, and with it a phone's keyboard.
    button.addEventListener("pointerdown", (event) => event.preventDefault());
    button.addEventListener("click", () => {
      const bytes = parts.barKeyBytes(button.dataset.key, term, reportModifiers);
      if (bytes !== null) send(bytes);
      term.focus();
    });
  }

  // ---- The size: the largest font that shows the whole screen in the window.

  // The font's cell per pixel of font size, as the terminal measures it: the
  // advance of "W" and the font's height. DejaVu Sans Mono's until measured.
  let cellRatio = { width: 0.6021, height: 1.1641 };
  function measureFont() {
    try {
      const context = new OffscreenCanvas(1, 1).getContext("2d");
      context.font = "100px " + FONT;
      const m = context.measureText("W");
      const height = m.fontBoundingBoxAscent + m.fontBoundingBoxDescent;
      if (m.width > 0 && height > 0) cellRatio = { width: m.width / 100, height: height / 100 };
    } catch { /* the ratio above */ }
  }

  // The screen's size at a font size, as the terminal rounds it: the row to
  // whole pixels, each cell's height to whole device pixels.
  function screenAt(size) {
    const ratio = window.devicePixelRatio || 1;
    return {
      width: Math.round(COLUMNS * cellRatio.width * size),
      height: Math.round(ROWS * Math.ceil(cellRatio.height * size * ratio) / ratio),
    };
  }

  // The room the window leaves the screen: the right and bottom edges it
  // must keep within (the key bar below it and the page's side margins
  // outside), and so the most it may measure.
  function roomForScreen() {
    const frame = el.terminal.getBoundingClientRect();
    const box = getComputedStyle(el.terminal);
    const bar = getComputedStyle(el.keybar).display === "none" ? 0 : el.keybar.getBoundingClientRect().height;
    const style = getComputedStyle(document.body);
    const right = document.documentElement.clientWidth - parseFloat(style.paddingRight) / 2 -
      parseFloat(style.paddingLeft) / 2;
    const bottom = window.innerHeight - bar;
    const left = frame.left + parseFloat(box.borderLeftWidth) + parseFloat(box.paddingLeft);
    const top = frame.top + parseFloat(box.borderTopWidth) + parseFloat(box.paddingTop);
    return { width: right - left, height: bottom - top, right, bottom };
  }

  // The largest font size, in half pixels from 4 to 28, whose screen fits.
  function sizeFor(room) {
    let size = 28;
    while (size > 4) {
      const screen = screenAt(size);
      if (screen.width <= room.width && screen.height <= room.height) break;
      size -= 0.5;
    }
    return size;
  }

  let fitting = false;
  function fit() {
    if (!term.element || fitting) return;
    fitting = true;
    try {
      const room = roomForScreen();
      const screen = term.element.querySelector(".xterm-screen");
      let size = sizeFor(room);
      // The size the terminal takes is checked: a step down where the
      // screen turns out too large after all.
      for (let tries = 0; tries < 8; tries++) {
        if (term.options.fontSize !== size) term.options.fontSize = size;
        const now = screen.getBoundingClientRect();
        if ((now.right <= room.right && now.bottom <= room.bottom) || size <= 4) break;
        size -= 0.5;
      }
    } finally {
      fitting = false;
    }
  }
  let fitQueued = false;
  function queueFit() {
    if (fitQueued) return;
    fitQueued = true;
    requestAnimationFrame(() => { fitQueued = false; fit(); });
  }
  window.addEventListener("resize", queueFit);
  // The header and the session's bar change height with their text.
  new ResizeObserver(queueFit).observe(document.querySelector("header"));
  new ResizeObserver(queueFit).observe(document.getElementById("bar"));

  // ---- Leaving the page: where the server keeps no session without its
  // connection, the browser asks first.

  window.addEventListener("beforeunload", (event) => {
    if (session.state === "running" && session.grace === 0) {
      event.preventDefault();
      event.returnValue = "";
    }
  });

  // ---- The connection.

  function start() {
    connection = parts.connection;
    connection.listen({
      output(bytes) {
        term.write(mapBlink(bytes), firstOutput ? () => performance.mark("quendar-first-screen") : undefined);
        firstOutput = false;
      },
      session(info) {
        if (info.resumed || (session.id !== null && session.id !== info.id)) {
          // The server repaints the whole screen: from a terminal as new.
          term.reset();
          restartOutput();
        }
        if (session.id !== info.id) forgetSession();
        session.id = info.id;
        session.copyKey = info.copyKey;
        session.grace = info.grace;
        showCopies(info.copies, false);
      },
      copies(count) { showCopies(count, true); },
      dropped(bytes) {
        setStatus("Typed or pasted too fast: " + bytes + " bytes were not typed. Please type or paste them again in a moment.");
      },
      state: showState,
    });
  }

  // For the page's tests and for a person at the console.
  window.quendar = {
    term, session, makeBlinkMapper: parts.makeBlinkMapper, pastedKeys: parts.pastedKeys,
    get connection() { return connection; },
    // Whether keys go with their modifiers, as the program asked.
    get keyReports() { return reportModifiers; },
  };

  // Opened at its size, so that the terminal measures and lays out its
  // screen once.
  function openTerminal() {
    measureFont();
    term.options.fontSize = sizeFor(roomForScreen());
    term.open(el.terminal);
    performance.mark("quendar-terminal-open");
    fit();
    term.focus();
    performance.mark("quendar-terminal-ready");
  }

  // The session's output is written to the terminal from the first byte.
  // Once the font is there, the messages that came meanwhile are handled
  // (a turn of the event loop), the terminal reads all it has been given,
  // and only then opens: its first frame draws the screen the session has
  // sent so far, where opening first would have it draw an empty screen
  // and then that one.
  start();
  document.fonts.load("16px " + FONT).finally(() => {
    setTimeout(() => term.write("", openTerminal));
  });
})(window.quendarParts);
