// The page around a QUENDAR session: the 80 x 25 terminal, the session's
// state in words and in the title, the questions the page asks before it
// acts, the program's bell, and the key bar. The connection is
// connection.js's, the keys keys.js's, the output mapping blink.js's, the
// font size sizing.js's, screen reader mode reader.js's and the printed
// copies copies.js's.
"use strict";

(function (parts) {
  const COLUMNS = 80;
  const ROWS = 25;
  const FONT = '"QUENDAR Terminal", "DejaVu Sans Mono", monospace';
  const SOUND = "quendar.sound";
  const BELL_MS = 250;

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
  for (const id of ["terminal", "screen", "overlay", "status", "restart", "retry", "copies-link", "copies", "copies-list",
    "copies-close", "copies-kept", "reader", "sound", "smaller", "larger", "news", "keybar", "mirror", "said", "ask",
    "ask-text", "ask-yes", "ask-no", "idle", "idle-text", "still-here"])
    el[id.replace(/-(\w)/g, (_, c) => c.toUpperCase())] = document.getElementById(id);

  // The steps of the page's start, as performance marks: this script
  // running (the terminal component loaded), the terminal made, opened, and
  // fitted to the window.
  performance.mark("quendar-app");
  const term = new Terminal({
    cols: COLUMNS, rows: ROWS, fontFamily: FONT, fontSize: 16,
    theme, cursorBlink: true, scrollback: 0, allowProposedApi: false,
    convertEol: false, macOptionIsMeta: false, drawBoldTextInBrightColors: true,
  });
  performance.mark("quendar-terminal-made");

  // Whether the program has asked for keys reported with their modifiers.
  let reportModifiers = false;
  const setKeyReports = (level) => { reportModifiers = level > 0; };
  let mapBlink = parts.makeBlinkMapper(setKeyReports);
  const encoder = new TextEncoder();
  const session = { state: "connecting", id: null, copyKey: null, ended: null, grace: null };
  let connection = null;
  let firstOutput = true;

  const sizer = parts.makeSizer(term, FONT, el);
  const reader = parts.makeReader(term, { mirror: el.mirror, said: el.said, button: el.reader });
  const copies = parts.makeCopies({ link: el.copiesLink, box: el.copies, list: el.copiesList, close: el.copiesClose,
    kept: el.copiesKept, news: el.news }, () => term.focus());

  // ---- A question before the page acts: resolves with true for yes.

  // The focus goes to `focusNo ? no : yes`, the answer Enter then gives.
  let answering = null;
  function ask(question, yes, no, focusNo = false) {
    if (answering) answering(false);
    el.askText.textContent = question;
    el.askYes.textContent = yes;
    el.askNo.textContent = no;
    el.ask.hidden = false;
    (focusNo ? el.askNo : el.askYes).focus();
    return new Promise((resolve) => {
      answering = (answer) => {
        answering = null;
        el.ask.hidden = true;
        resolve(answer);
        term.focus();
      };
    });
  }
  el.askYes.addEventListener("click", () => answering && answering(true));
  el.askNo.addEventListener("click", () => answering && answering(false));
  el.ask.addEventListener("keydown", (event) => {
    if (event.key === "Escape" && answering) {
      event.preventDefault();
      answering(false);
    }
  });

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
    el.retry.hidden = state !== "reconnecting";
    if (state !== "running") idleAnswered();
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
    sizer.fit();
  }

  let offered = null;
  // The one thing to do next, and the focus on it: the screen takes no keys now.
  function offer(label, action) {
    el.restart.textContent = label;
    el.restart.hidden = false;
    offered = action;
    if (answering) answering(false);
    el.restart.focus();
  }

  el.restart.addEventListener("click", () => {
    const action = offered;
    offered = null;
    el.restart.hidden = true;
    if (session.state === "ended") {
      session.id = null;
      session.ended = null;
      copies.startAgain();
      term.reset();
      reader.reset();
      restartOutput();
    }
    if (action) action();
    term.focus();
  });
  el.retry.addEventListener("click", () => {
    connection.retryNow();
    term.focus();
  });

  function restartOutput() {
    reportModifiers = false;
    mapBlink = parts.makeBlinkMapper(setKeyReports);
  }

  // ---- The program's bell: the screen's border flashes; heard where the
  // visitor has turned sound on.

  let soundOn = false;
  try { soundOn = localStorage.getItem(SOUND) === "on"; } catch { /* off */ }
  let audio = null;
  let bellTimer = null;
  function showSound() { el.sound.setAttribute("aria-pressed", String(soundOn)); }
  el.sound.addEventListener("click", () => {
    soundOn = !soundOn;
    try { localStorage.setItem(SOUND, soundOn ? "on" : "off"); } catch { /* for this visit only */ }
    showSound();
    term.focus();
  });
  showSound();

  function beep() {
    try {
      audio = audio || new AudioContext();
      const tone = audio.createOscillator();
      const level = audio.createGain();
      tone.frequency.value = 880;
      level.gain.setValueAtTime(0.15, audio.currentTime);
      level.gain.exponentialRampToValueAtTime(0.001, audio.currentTime + 0.15);
      tone.connect(level).connect(audio.destination);
      tone.start();
      tone.stop(audio.currentTime + 0.15);
    } catch { /* no sound here: the flash stays */ }
  }

  term.onBell(() => {
    el.screen.classList.add("bell");
    el.screen.dataset.bells = String(Number(el.screen.dataset.bells || 0) + 1);
    clearTimeout(bellTimer);
    bellTimer = setTimeout(() => el.screen.classList.remove("bell"), BELL_MS);
    if (soundOn) beep();
    reader.bell();
  });

  // ---- The idle limit, told before it ends the session; a key or "Still
  // here" puts it off.

  function warnIdle(seconds) {
    const minutes = Math.round(seconds / 60);
    const left = seconds >= 90 ? minutes + " minutes" : seconds + " seconds";
    el.idleText.textContent = "No key has been pressed for a long time: the session ends in " + left + ".";
    el.idle.hidden = false;
    sizer.fit();
  }
  function idleAnswered() {
    if (el.idle.hidden) return;
    el.idle.hidden = true;
    el.idleText.textContent = "";
    sizer.fit();
  }
  el.stillHere.addEventListener("click", () => {
    if (connection && connection.stillHere()) idleAnswered();
    term.focus();
  });

  // ---- Keys: to the program while connected; said so otherwise.

  function send(text) {
    const sent = connection !== null && connection.send(typeof text === "string" ? encoder.encode(text) : text);
    if (sent) idleAnswered();
    // While the page waits for its connection, keys are not kept for later.
    if (!sent && (session.state === "reconnecting" || session.state === "connecting"))
      setStatus("Not connected: keys typed now are not sent. " +
        (session.state === "reconnecting" ? "Reconnecting..." : "Connecting..."));
    return sent;
  }

  // The page's clock; the page's tests move it on.
  const clock = { offset: 0, now() { return performance.now() + this.offset; } };
  parts.attachKeys(term, el.terminal, send, () => reportModifiers, {
    now: () => clock.now(),
    position: () => reader.position(),
    async paste(keys, lines) {
      if (lines > 1 && !(await ask("Type these " + lines + " lines as " + lines + " answers?", "Type them", "Cancel")))
        return;
      send(keys);
    },
  });
  term.onData((data) => send(data));
  term.onBinary((data) => send(Uint8Array.from(data, (c) => c.charCodeAt(0) & 255)));

  for (const button of el.keybar.querySelectorAll("button[data-key]")) {
    // The focus stays in the terminal, and with it a phone's keyboard.
    button.addEventListener("pointerdown", (event) => event.preventDefault());
    button.addEventListener("click", async () => {
      // Break ends the program: a tap beside Enter is asked about first.
      if (button.dataset.key === "Break" && !(await ask("End the program?", "End it", "Keep it running", true))) return;
      const bytes = parts.barKeyBytes(button.dataset.key, term, reportModifiers);
      if (bytes !== null) send(bytes);
      term.focus();
    });
  }
  for (const button of [el.askYes, el.askNo]) button.addEventListener("pointerdown", (event) => event.preventDefault());

  // ---- Leaving the page: where the server keeps no session without its
  // connection, the browser asks first.

  window.addEventListener("beforeunload", (event) => {
    if (session.state === "running" && session.grace === 0) {
      event.preventDefault();
      event.returnValue = "";
    }
  });

  // ---- The help folded on small and landscape windows.

  const small = matchMedia("(max-width: 40rem), (max-height: 34rem)");
  const help = document.getElementById("help");
  help.open = !small.matches;
  small.addEventListener("change", () => { help.open = !small.matches; });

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
          reader.reset();
          restartOutput();
        }
        session.id = info.id;
        session.copyKey = info.copyKey;
        session.grace = info.grace;
        copies.session(info);
        sizer.fit();
      },
      copies(count) {
        copies.count(count, true);
        sizer.fit();
      },
      idleWarning: warnIdle,
      dropped(bytes) {
        setStatus("Typed or pasted too fast: " + bytes + " bytes were not typed. Please type or paste them again in a moment.");
      },
      state: showState,
    });
  }

  // For the page's tests and for a person at the console.
  window.quendar = {
    term, session, reader, clock, makeBlinkMapper: parts.makeBlinkMapper, pastedKeys: parts.pastedKeys,
    get connection() { return connection; },
    // Whether keys go with their modifiers, as the program asked.
    get keyReports() { return reportModifiers; },
  };

  // Opened at once, at its size, in whichever font is there: a local
  // monospace one until the page's own has come, when the screen is
  // measured and drawn again.
  function openTerminal() {
    sizer.measureFont();
    term.options.fontSize = sizer.opening();
    term.open(el.terminal);
    performance.mark("quendar-terminal-open");
    sizer.fit();
    term.focus();
    performance.mark("quendar-terminal-ready");
  }

  start();
  // The session's output is written to the terminal from the first byte:
  // once the messages that came meanwhile are handled (a turn of the event
  // loop) and read, the terminal opens, and its first frame draws the
  // screen the session has sent so far.
  setTimeout(() => term.write("", openTerminal));
  document.fonts.load("16px " + FONT).then((faces) => {
    if (faces.length === 0 || !term.element) return;
    // The terminal measures its cells again when told of a font.
    term.options.fontFamily = FONT.replace('"QUENDAR Terminal"', '"QUENDAR Terminal" ');
    term.options.fontFamily = FONT;
    sizer.measureFont();
    sizer.fit();
  }).catch(() => {});
})(window.quendarParts);
