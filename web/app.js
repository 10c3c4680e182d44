// The page's side of a QUENDAR session: an 80 x 25 terminal joined to the
// server by a WebSocket. Binary messages are the terminal's bytes both ways;
// text messages from the server tell about the session (see web_session.h).
"use strict";

(function () {
  const COLUMNS = 80;
  const ROWS = 25;
  const FONT = '"QUENDAR Terminal", "DejaVu Sans Mono", monospace';

  // The PC text colours, in the terminal's ANSI order.
  const theme = {
    background: "#000000", foreground: "#aaaaaa", cursor: "#aaaaaa", cursorAccent: "#000000",
    black: "#000000", red: "#aa0000", green: "#00aa00", yellow: "#aa5500",
    blue: "#0000aa", magenta: "#aa00aa", cyan: "#00aaaa", white: "#aaaaaa",
    brightBlack: "#555555", brightRed: "#ff5555", brightGreen: "#55ff55", brightYellow: "#ffff55",
    brightBlue: "#5555ff", brightMagenta: "#ff55ff", brightCyan: "#55ffff", brightWhite: "#ffffff",
  };

  const el = {
    terminal: document.getElementById("terminal"),
    status: document.getElementById("status"),
    restart: document.getElementById("restart"),
    copiesLink: document.getElementById("copies-link"),
    copies: document.getElementById("copies"),
    copiesList: document.getElementById("copies-list"),
  };

  // The terminal component draws no blinking text, but keeps italics as a
  // class the page can style. The program never asks for italics, so the
  // blink on and off codes of each SGR sequence (5, 25) become the italic
  // ones (3, 23) on the way to the component, and style.css makes italics
  // blink. Sequences may be cut across messages: the state carries over.
  // The component does not know the program's request for keys reported
  // with their modifiers (Esc [ > 4 ; n m, n 0 or none to end it): the
  // mapper hands its level to `onKeyReports`, and the page does the
  // reporting (see below).
  function makeBlinkMapper(onKeyReports = () => {}) {
    let state = 0;      // 0 text, 1 after ESC, 2 inside CSI
    let params = [];    // bytes of the CSI sequence so far
    const ESC = 0x1b;
    function mapParams(bytes) {
      const parts = String.fromCharCode.apply(null, bytes).split(";");
      for (let i = 0; i < parts.length; i++) {
        if (parts[i] === "38" || parts[i] === "48") {
          i += parts[i + 1] === "2" ? 4 : 2;  // a colour's own numbers
          continue;
        }
        if (parts[i] === "5") parts[i] = "3";
        else if (parts[i] === "25") parts[i] = "23";
      }
      return parts.join(";");
    }
    return function (input) {
      const out = [];
      for (const b of input) {
        if (state === 0) {
          if (b === ESC) state = 1;
          out.push(b);
        } else if (state === 1) {
          out.push(b);
          if (b === 0x5b) { state = 2; params = []; } else if (b !== ESC) state = 0;
        } else if (b >= 0x30 && b <= 0x3f && params.length < 64) {
          params.push(b);
        } else {
          const privateMark = params.length > 0 && params[0] === 0x3e;  // ">"
          const plain = String.fromCharCode.apply(null, params);
          if (b === 0x6d && privateMark) {
            const level = /^>4(?:;(\d*))?$/.exec(plain);
            if (level) onKeyReports(Number(level[1] || 0));
          }
          const text = b === 0x6d && !privateMark ? mapParams(params) : plain;
          for (let i = 0; i < text.length; i++) out.push(text.charCodeAt(i));
          out.push(b);
          state = b === ESC ? 1 : 0;
        }
      }
      return Uint8Array.from(out);
    };
  }

  // The largest font that fits 80 columns in the window, within reason.
  function fittingFontSize() {
    const room = Math.max(320, Math.min(window.innerWidth - 40, 1400));
    return Math.max(8, Math.min(20, Math.floor(room / (COLUMNS * 0.61))));
  }

  const term = new Terminal({
    cols: COLUMNS, rows: ROWS, fontFamily: FONT, fontSize: fittingFontSize(),
    theme, cursorBlink: true, scrollback: 0, allowProposedApi: false,
    convertEol: false, macOptionIsMeta: false, drawBoldTextInBrightColors: true,
  });

  let socket = null;
  // The session's resume secret is kept for this tab alone.
  const SECRET_KEY = "quendar-secret";
  let grace = 0;
  // The session's public id and the key to its printed copies.
  let sessionId = null;
  let copyKey = null;
  // Whether the program has asked for keys reported with their modifiers.
  let reportModifiers = false;
  const setKeyReports = (level) => { reportModifiers = level > 0; };
  let mapBlink = makeBlinkMapper(setKeyReports);
  const encoder = new TextEncoder();
  const session = { state: "connecting", copies: 0, ended: null };

  function setStatus(text) { el.status.textContent = text; }

  function showCopiesLink(count) {
    session.copies = count;
    el.copiesLink.hidden = count === 0;
    el.copiesLink.textContent = "Printed copies (" + count + ")";
    if (!el.copies.hidden) listCopies();
  }

  // The copies are reached with the session's copy key in a header, never in a URL.
  function fetchCopies(rest) {
    return fetch("/copies/" + sessionId + rest, { cache: "no-store", headers: { Authorization: "Bearer " + copyKey } });
  }

  async function downloadCopy(number) {
    const answer = await fetchCopies("/" + number);
    if (!answer.ok) return;
    const url = URL.createObjectURL(await answer.blob());
    const a = document.createElement("a");
    a.href = url;
    a.download = "quendar-copy-" + number + ".txt";
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  async function listCopies() {
    if (!copyKey) return;
    const answer = await fetchCopies("");
    el.copiesList.replaceChildren();
    if (!answer.ok) {
      const li = document.createElement("li");
      li.textContent = "The copies are no longer kept.";
      el.copiesList.append(li);
      return;
    }
    const list = (await answer.json()).copies;
    for (const copy of list) {
      const li = document.createElement("li");
      const a = document.createElement("a");
      a.href = "#copies";
      a.textContent = "Copy " + copy.number + " (" + copy.size + " bytes)";
      a.addEventListener("click", (event) => {
        event.preventDefault();
        downloadCopy(copy.number);
      });
      li.append(a);
      el.copiesList.append(li);
    }
  }

  el.copiesLink.addEventListener("click", (event) => {
    event.preventDefault();
    const open = el.copies.hidden;
    el.copies.hidden = !open;
    el.copiesLink.setAttribute("aria-expanded", String(open));
    if (open) listCopies();
  });

  function ended(text) {
    sessionStorage.removeItem(SECRET_KEY);
    session.state = "ended";
    setStatus(text);
    el.restart.hidden = false;
  }

  function onControl(message) {
    if (message.type === "session" || message.type === "resumed") {
      sessionId = message.id;
      copyKey = message.copyKey;
      grace = message.grace;
      if (message.secret) sessionStorage.setItem(SECRET_KEY, message.secret);
      if (message.type === "resumed") {
        // The program paints its whole screen again from here on.
        reportModifiers = false;
        mapBlink = makeBlinkMapper(setKeyReports);
        term.reset();
        showCopiesLink(message.copies);
      }
      session.state = "running";
      setStatus("Connected: the program is running.");
    } else if (message.type === "taken") {
      session.state = "taken";
      setStatus("This session was taken over by another window.");
    } else if (message.type === "copies") {
      showCopiesLink(message.count);
    } else if (message.type === "ended") {
      session.ended = message.reason;
      if (message.reason === "program") ended("The program has ended.");
      else if (message.reason === "idle") ended("The session was ended because no key was pressed for a long time.");
      else if (message.reason === "server") ended("The server was stopped.");
      else if (message.reason === "gone") ended("The session is no longer there.");
      else ended("The program could not be started.");
    } else if (message.type === "full") {
      session.state = "full";
      session.ended = "full";
      setStatus("All " + message.max + " sessions are in use. Please try again in a little while.");
      el.restart.textContent = "Try again";
      el.restart.hidden = false;
    }
  }

  // A name for this tab, not secret, that a proxy in front of several servers
  // can hash on to keep the tab on one of them.
  const route = (() => {
    let r = sessionStorage.getItem("quendar-route");
    if (!r || !/^[A-Za-z0-9_-]{1,32}$/.test(r)) {
      const bytes = crypto.getRandomValues(new Uint8Array(12));
      r = Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
      sessionStorage.setItem("quendar-route", r);
    }
    return r;
  })();

  function connect() {
    const scheme = location.protocol === "https:" ? "wss:" : "ws:";
    socket = new WebSocket(scheme + "//" + location.host + "/session?r=" + route);
    socket.binaryType = "arraybuffer";
    socket.onopen = () => {
      const secret = sessionStorage.getItem(SECRET_KEY);
      socket.send(JSON.stringify(secret ? { type: "resume", secret } : { type: "hello" }));
    };
    socket.onmessage = (event) => {
      if (typeof event.data === "string") onControl(JSON.parse(event.data));
      else term.write(mapBlink(new Uint8Array(event.data)));
    };
    socket.onclose = () => {
      if (session.state === "running" && grace > 0 && sessionStorage.getItem(SECRET_KEY)) {
        // The session waits on the server: take it back.
        session.state = "connecting";
        setStatus("Reconnecting...");
        setTimeout(connect, 1000);
      } else if (session.state === "running" || session.state === "connecting") {
        ended("The connection to the server was lost.");
      }
    };
  }

  function send(bytes) {
    if (socket && socket.readyState === WebSocket.OPEN && session.state === "running") socket.send(bytes);
  }

  // Alt with a key that types (or Enter, Tab, Backspace, Esc) goes to a
  // program that has asked for it as a terminal of the xterm family reports
  // it, Esc [ 27 ; m ; c ~, so that it is one key and not Esc typed right
  // before the key, which is what the component would send. Esc alone goes
  // in the same form, so that no Esc the page sends can run into the key
  // after it on the way. On a Mac the Option key types characters and stays
  // the component's; so do AltGr and Ctrl-Alt, which type characters on many
  // keyboards.
  const OWN_CODES = { Enter: 13, Tab: 9, Backspace: 127, Escape: 27 };
  const optionTypes = /Mac|iPhone|iPad/.test(navigator.platform);
  function reportedForm(event) {
    if (event.ctrlKey || event.metaKey || event.getModifierState("AltGraph")) return null;
    const plainEsc = event.key === "Escape" && !event.altKey && !event.shiftKey;
    if (!plainEsc && (!event.altKey || optionTypes)) return null;
    const code = event.key.length === 1 ? event.key.codePointAt(0) : OWN_CODES[event.key];
    if (code === undefined) return null;
    const modifiers = 1 + (event.shiftKey ? 1 : 0) + (event.altKey ? 2 : 0);
    return "\x1b[27;" + modifiers + ";" + code + "~";
  }
  term.attachCustomKeyEventHandler((event) => {
    const reported = reportModifiers ? reportedForm(event) : null;
    if (reported === null) return true;
    if (event.type === "keydown") send(encoder.encode(reported));
    event.preventDefault();
    return false;
  });

  term.onData((data) => send(encoder.encode(data)));
  term.onBinary((data) => send(Uint8Array.from(data, (c) => c.charCodeAt(0) & 255)));

  el.restart.addEventListener("click", () => {
    el.restart.hidden = true;
    el.restart.textContent = "Start again";
    el.copies.hidden = true;
    el.copiesLink.setAttribute("aria-expanded", "false");
    sessionId = null;
    copyKey = null;
    showCopiesLink(0);
    session.state = "connecting";
    session.ended = null;
    setStatus("Connecting...");
    reportModifiers = false;
    mapBlink = makeBlinkMapper(setKeyReports);
    term.reset();
    connect();
    term.focus();
  });

  window.addEventListener("resize", () => {
    // Only the drawing grows or shrinks: the program's screen stays 80 x 25.
    const size = fittingFontSize();
    if (size !== term.options.fontSize) term.options.fontSize = size;
  });

  // For the page's tests and for a person at the console.
  window.quendar = { term, session, makeBlinkMapper };
  // For the tests: the copies' door, and whether keys go with their modifiers.
  window.quendarTest = { sessionId: () => sessionId, copyKey: () => copyKey, keyReports: () => reportModifiers };

  document.fonts.load("16px " + FONT).finally(() => {
    term.open(el.terminal);
    term.focus();
    connect();
  });
})();
