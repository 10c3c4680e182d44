// The page in a real browser: the welcome screen, a search typed through the
// page's keyboard, the line-editing keys, and a listing.
"use strict";

const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const s = require("./support");

let server;
let browser;

before(async () => {
  server = await s.startServer();
  browser = await s.launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  if (server) await s.stopServer(server);
});

test("the page loads, says what it is, and shows the welcome screen with the focus in the terminal", async () => {
  const page = await s.openSession(browser, server.url);
  assert.match(await page.title(), /QUENDAR/);
  assert.match(await page.locator(".how").innerText(), /press Enter/);
  const screen = await s.waitForText(page, "INFORMATION RETRIEVAL SYSTEM");
  assert.ok(screen.some((r) => r.trim() === "(QUENDAR)"), screen.join("\n"));
  const facts = await page.evaluate(() => {
    const t = window.quendar.term;
    const cell = t.buffer.active.getLine(2).getCell(32);
    return {
      cols: t.cols, rows: t.rows,
      focused: document.activeElement === t.textarea,
      fontLoaded: document.fonts.check('16px "QUENDAR Terminal"'),
      fg: cell.getFgColor(), fgPalette: cell.isFgPalette(), bg: cell.getBgColor(),
    };
  });
  // The program's brown on black is the terminal's palette colour 3 on 0.
  assert.deepEqual(facts, { cols: 80, rows: 25, focused: true, fontLoaded: true, fg: 3, fgPalette: true, bg: 0 });
  await s.screenshot(page, "web-welcome.png");
  await page.close();
});

test("a search typed through the page shows the count quendar-db gives", async () => {
  const page = await s.openSession(browser, server.url);
  await s.toSearchMode(page);
  const screen = await s.search(page, "math, -age 9");
  const expected = s.countOf("math, -age 9");
  assert.ok(expected > 0);
  assert.ok(screen.includes("The following search has resulted in " + expected + " findings:"), screen.join("\n"));
  assert.ok(screen.some((r) => r.includes("MATH(") && r.includes("-AGE 9(")), screen.join("\n"));
  await page.close();
});

// Each case: keys typed at the include question (strings are typed, other
// entries are key names), and the entry the terminal then shows.
const EDITS = [
  { name: "Left, Del, Ins and a typed letter", keys: ["mxth", "ArrowLeft", "ArrowLeft", "ArrowLeft", "Delete", "Insert", "a"], entry: "math" },
  { name: "Backspace in the middle", keys: ["agex 9", "ArrowLeft", "ArrowLeft", "Backspace"], entry: "age 9" },
  { name: "End after moving left", keys: ["readin", "ArrowLeft", "ArrowLeft", "ArrowLeft", "End", "g"], entry: "reading" },
  { name: "typing over without Ins", keys: ["science", "ArrowLeft", "ArrowLeft", "ArrowLeft", "ArrowLeft", "ArrowLeft", "ArrowLeft", "ArrowLeft", "S"], entry: "Science" },
  { name: "Right, then Del", keys: ["abc", "ArrowLeft", "ArrowLeft", "ArrowLeft", "ArrowRight", "Delete"], entry: "ac" },
  { name: "Esc clears the entry", keys: ["rubbish", "Escape", "rural"], entry: "rural" },
  { name: "Alt with a letter is refused, not Esc and the letter", keys: ["ab", "Alt+x", "c"], entry: "abc" },
  { name: "Ctrl-End cuts off the rest", keys: ["math, age 9", "ArrowLeft", "ArrowLeft", "ArrowLeft", "ArrowLeft", "ArrowLeft", "ArrowLeft", "ArrowLeft", "Control+End"], entry: "math" },
];

test("the editing keys change the entry as on a terminal", async () => {
  const page = await s.openSession(browser, server.url);
  await s.toSearchMode(page);
  for (const edit of EDITS) {
    await s.typeLine(page, "s");
    const screen = await s.waitForText(page, "What variables do you want to include?");
    const questionRow = screen.findIndex((r) => r.includes("What variables do you want to include?"));
    // The entry starts on the row below the question; the program may place
    // the cursor there in a later piece of output than the question itself.
    const start = await s.waitUntil(async () => {
      const c = await s.cursor(page);
      return c.row > questionRow + 1 ? c : null;
    }, "the cursor below the question");
    for (const k of edit.keys) {
      if (k.length > 1 && /^[A-Z]/.test(k)) await page.keyboard.press(k);
      else await page.keyboard.type(k);
    }
    // The entry is drawn from where the cursor stood when the question was asked.
    const shown = await s.waitUntil(async () => {
      const row = (await s.rows(page))[start.row - 1].slice(start.column - 1);
      return row === edit.entry ? row : null;
    }, edit.name).catch(async () => (await s.rows(page))[start.row - 1].slice(start.column - 1));
    assert.equal(shown, edit.entry, edit.name + " (question on row " + (questionRow + 1) + ")");
    // Clear it and answer with nothing, back to the Search Mode prompt. The
    // prompt stays on the screen all along: what shows that the answer was
    // taken is the question gone (rows below the prompt erased). Until then
    // the next case would take the cursor still standing in this entry for
    // where its own entry starts.
    await page.keyboard.press("Escape");
    await page.keyboard.press("Enter");
    await s.waitUntil(async () => {
      const now = await s.rows(page);
      return now.some((r) => r.includes(s.SEARCH_PROMPT)) && !now.some((r) => r.includes("What variables do you want to include?"));
    }, "the answer taken and the question gone");
  }
  await page.close();
});

// Each key and the terminfo capability (TERM=xterm-256color, the program's
// terminal) it must send; null for keys sent as the plain character.
const KEYS = [
  ["F1", "kf1"], ["F2", "kf2"], ["F5", "kf5"], ["F10", "kf10"], ["F12", "kf12"],
  ["ArrowLeft", "kcub1"], ["ArrowRight", "kcuf1"], ["End", "kend"], ["Control+End", "kEND5"],
  ["Delete", "kdch1"], ["Insert", "kich1"], ["Backspace", "kbs"],
  ["Enter", null, "\r"], ["Tab", null, "\t"],
  ["Control+r", null, "\x12"], ["Control+f", null, "\x06"], ["Control+p", null, "\x10"], ["a", null, "a"],
  // Esc and the Alt combinations as a terminal reports keys with modifiers,
  // once the program has asked for that.
  ["Escape", null, "\x1b[27;1;27~"], ["Alt+x", null, "\x1b[27;3;120~"], ["Alt+Shift+X", null, "\x1b[27;4;88~"], ["Alt+Enter", null, "\x1b[27;3;13~"],
  // Last: Ctrl-C at an answer ends the program, and with it the page's sending.
  ["Control+c", null, "\x03"],
];

function terminfo(capability) {
  return execFileSync("tput", ["-T", "xterm-256color", capability], { encoding: "latin1" });
}

test("every key the program knows reaches it as a real terminal sends it, and the browser keeps none", async () => {
  const page = await s.openSession(browser, server.url);
  await s.toSearchMode(page);  // the program has set the keypad's application mode by now
  // What the page sends to the server.
  await page.evaluate(() => {
    window.pageMark = "still the same page";
    window.sent = [];
    const send = WebSocket.prototype.send;
    WebSocket.prototype.send = function (data) {
      window.sent.push(new TextDecoder("latin1").decode(data));
      return send.call(this, data);
    };
  });
  for (const [key, capability, plain] of KEYS) {
    await page.evaluate(() => { window.sent = []; });
    await page.keyboard.press(key);
    const sent = await page.evaluate(() => window.sent.join(""));
    assert.equal(sent, capability ? terminfo(capability) : plain, key);
  }
  // No shortcut reloaded, left or found in the page.
  assert.equal(await page.evaluate(() => window.pageMark), "still the same page");
  await page.close();
});

// The page shows the program's blinking text: blink on and off (SGR 5 and
// 25) become the terminal component's italics, which the page makes blink.
// Each case: the pieces the terminal's output arrives in, and what the
// component then gets.
const BLINKS = [
  { name: "blink on in a reset", pieces: ["\x1b[0;5mA"], out: "\x1b[0;3mA" },
  { name: "blink off", pieces: ["\x1b[25m"], out: "\x1b[23m" },
  { name: "a 256-colour number 5 is a colour", pieces: ["\x1b[38;5;5m"], out: "\x1b[38;5;5m" },
  { name: "blink beside colours", pieces: ["\x1b[5;38;5;5;48;5;25m"], out: "\x1b[3;38;5;5;48;5;25m" },
  { name: "a sequence cut across messages", pieces: ["x\x1b", "[", "5", "mB"], out: "x\x1b[3mB" },
  { name: "cursor shown, not an SGR", pieces: ["\x1b[?25h"], out: "\x1b[?25h" },
  { name: "other sequences and text", pieces: ["5m \x1b[5;10H\x1b[2J"], out: "5m \x1b[5;10H\x1b[2J" },
  { name: "a private request's 5 is no blink", pieces: ["\x1b[>4;5m"], out: "\x1b[>4;5m" },
];

test("blinking text: the page maps it to a style that blinks", async () => {
  const page = await s.openSession(browser, server.url);
  for (const c of BLINKS) {
    const got = await page.evaluate((pieces) => {
      const map = window.quendar.makeBlinkMapper();
      const enc = new TextEncoder();
      return pieces.map((p) => new TextDecoder().decode(map(enc.encode(p)))).join("");
    }, c.pieces);
    assert.equal(JSON.stringify(got), JSON.stringify(c.out), c.name);
  }
  const animation = await page.evaluate(() => new Promise((resolve) => {
    const box = document.createElement("div");
    document.body.append(box);
    const t = new window.Terminal({ cols: 20, rows: 2 });
    t.open(box);
    t.write(window.quendar.makeBlinkMapper()(new TextEncoder().encode("\x1b[5mBLINK\x1b[25m")), () => {
      requestAnimationFrame(() => {
        const span = box.querySelector(".xterm-italic");
        resolve(span ? getComputedStyle(span).animationName : "no blinking cell");
      });
    });
  }));
  assert.equal(animation, "quendar-blink");
  await page.close();
});

test("the program's request for keys reported with their modifiers reaches the page", async () => {
  const page = await s.openSession(browser, server.url);
  const levels = await page.evaluate(() => {
    const seen = [];
    const map = window.quendar.makeBlinkMapper((level) => seen.push(level));
    const enc = new TextEncoder();
    for (const p of ["\x1b[>4;2m", "\x1b[>4m", "\x1b[>4;", "1m", "\x1b[>5;2m", "\x1b[4;2m"]) map(enc.encode(p));
    return seen;
  });
  assert.deepEqual(levels, [2, 0, 1]);
  await page.close();
});

test("a listing pages through its findings, and is shown as the program draws it", async () => {
  const page = await s.openSession(browser, server.url);
  await s.toSearchMode(page);
  await s.search(page, "math, -age 9");
  await s.typeLine(page, "l");
  await s.waitForText(page, "Do you want to print a copy?");
  await s.typeLine(page, "n");
  const screen = await s.waitForText(page, "Type 'S' to stop, or press 'Carriage Return' to continue.");
  assert.ok(screen.some((r) => r.startsWith("Listing " + s.countOf("math, -age 9") + " Findings:")), screen.join("\n"));
  assert.ok(screen.some((r) => /^ {4}1\. {2}\S/.test(r)), screen.join("\n"));
  await s.screenshot(page, "web-listing.png");
  await s.typeLine(page, "s");
  await s.waitForText(page, s.SEARCH_PROMPT);
  await page.close();
});
