// The keys the page handles itself before the terminal component: Alt
// combinations and Esc in the reported form, copying a selection (and a
// second Ctrl-C right after it, which is not Break), pasting as typed keys,
// F9 for the page, Shift-Tab out of the screen, and the bytes of the key
// bar's buttons.
"use strict";

window.quendarParts = window.quendarParts || {};

(function (page) {
  // What the program's line entry takes: 255 characters an answer. A paste
  // of more is cut there, and the whole of it stays within what the server
  // takes at once.
  const ENTRY_LENGTH = 255;
  const PASTE_BYTES = 4000;
  // A Ctrl-C this soon after a Ctrl-C that copied is the same habit
  // repeated, not Break.
  const COPY_REPEAT_MS = 2000;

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

  // Ctrl-C, Ctrl-Shift-C or Cmd-C; Ctrl-V, Ctrl-Shift-V or Cmd-V.
  function isShortcut(event, letter) {
    if (event.altKey || event.key.toLowerCase() !== letter) return false;
    return event.ctrlKey !== event.metaKey;
  }

  // Escape sequences, each removed whole: a control sequence (ESC [ or
  // CSI, its parameters, intermediates and final byte), a string (OSC, DCS,
  // APC, PM, SOS, to BEL or ST), or ESC and the one character after it.
  const ESCAPES = new RegExp([
    "(?:\\x1b\\[|\\x9b)[\\x30-\\x3f]*[\\x20-\\x2f]*[\\x40-\\x7e]?",
    "(?:\\x1b[\\]PX^_]|[\\x90\\x98\\x9d-\\x9f])[^\\x07\\x1b\\x9c]*(?:\\x07|\\x1b\\\\|\\x9c)?",
    "\\x1b[\\x20-\\x2f]*[\\x30-\\x7e]?",
  ].join("|"), "g");

  // The answers a paste's keys (pastedKeys's) type: its lines, a last
  // line end not counting.
  function pastedLines(keys) {
    return keys.replace(/\r$/, "").split("\r").length;
  }

  // The text of a paste as keys: escape sequences removed, Tab kept, a line
  // end (CR LF, CR or LF) as Enter, every other control character dropped;
  // each answer cut at what the entry takes (a Tab counts as the blanks it
  // enters), and the whole within PASTE_BYTES.
  function pastedKeys(text) {
    const encoder = new TextEncoder();
    let out = "";
    let bytes = 0;
    let length = 0;
    for (const ch of text.replace(ESCAPES, "").replace(/\r\n?/g, "\n")) {
      const code = ch.codePointAt(0);
      let key = ch;
      if (ch === "\n") key = "\r";
      else if (ch !== "\t" && (code < 0x20 || (code >= 0x7f && code < 0xa0) || code === 0x2028 || code === 0x2029)) continue;
      if (key !== "\r") {
        const grown = key === "\t" ? (Math.floor(length / 8) + 1) * 8 : length + 1;
        if (grown > ENTRY_LENGTH) continue;
        length = grown;
      } else {
        length = 0;
      }
      const size = encoder.encode(key).length;
      if (bytes + size > PASTE_BYTES) break;
      out += key;
      bytes += size;
    }
    return out;
  }

  // Puts `text` on the clipboard while a key press is being handled: a copy
  // event of the page's own, else the asynchronous clipboard.
  function copyText(text) {
    let done = false;
    const onCopy = (event) => {
      event.clipboardData.setData("text/plain", text);
      event.preventDefault();
      done = true;
    };
    document.addEventListener("copy", onCopy, true);
    try {
      document.execCommand("copy");
    } catch { /* the asynchronous clipboard below */ }
    document.removeEventListener("copy", onCopy, true);
    if (!done && navigator.clipboard) navigator.clipboard.writeText(text).catch(() => {});
  }

  // The bytes of the key bar's keys, as the component sends those keys:
  // the cursor keys and End follow the program's cursor key mode, Esc the
  // reported form once the program has asked for it; Break is Ctrl-C.
  function barKeyBytes(name, term, reportModifiers) {
    const app = term.modes.applicationCursorKeysMode;
    const cursor = (letter) => (app ? "\x1bO" : "\x1b[") + letter;
    switch (name) {
      case "Esc": return reportModifiers ? "\x1b[27;1;27~" : "\x1b";
      case "Tab": return "\t";
      case "Left": return cursor("D");
      case "Right": return cursor("C");
      case "Ins": return "\x1b[2~";
      case "Del": return "\x1b[3~";
      case "End": return cursor("F");
      case "Enter": return "\r";
      case "Break": return "\x03";
      default: return null;
    }
  }

  // Joins the page's key handling to the terminal. `send(text)` sends keys
  // (false when they could not be sent); `reportModifiers()` says whether
  // the program has asked for keys reported with their modifiers. `hooks`:
  // position() for F9; paste(keys, lines) types a paste (the page asks
  // first when it has several lines); now() the clock in milliseconds.
  function attachKeys(term, container, send, reportModifiers, hooks) {
    let copiedAt = -Infinity;
    term.attachCustomKeyEventHandler((event) => {
      if (isShortcut(event, "c") && term.hasSelection()) {
        // Copies the selection; the program never sees the key.
        if (event.type === "keydown") {
          copyText(term.getSelection());
          term.clearSelection();
          copiedAt = hooks.now();
        }
        event.preventDefault();
        return false;
      }
      if (isShortcut(event, "c") && event.ctrlKey && hooks.now() - copiedAt < COPY_REPEAT_MS) {
        event.preventDefault();
        return false;
      }
      if (event.key === "F9" && !event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey) {
        if (event.type === "keydown") hooks.position();
        event.preventDefault();
        return false;
      }
      // The browser's own paste, which the paste handler below takes.
      if (isShortcut(event, "v")) return false;
      // Shift-Tab, which the program has no use for, moves the focus out of
      // the screen as anywhere else on a page.
      if (event.key === "Tab" && event.shiftKey && !event.ctrlKey && !event.altKey && !event.metaKey) return false;
      const reported = reportModifiers() ? reportedForm(event) : null;
      if (reported === null) return true;
      if (event.type === "keydown") send(reported);
      event.preventDefault();
      return false;
    });
    // Every paste (keys, the browser's menus) is typed, before the
    // component would send it as it stands.
    container.addEventListener("paste", (event) => {
      event.preventDefault();
      event.stopPropagation();
      const text = event.clipboardData ? event.clipboardData.getData("text/plain") : "";
      const keys = pastedKeys(text);
      if (keys) hooks.paste(keys, pastedLines(keys));
    }, true);
  }

  page.attachKeys = attachKeys;
  page.pastedKeys = pastedKeys;
  page.pastedLines = pastedLines;
  page.barKeyBytes = barKeyBytes;
})(window.quendarParts);
