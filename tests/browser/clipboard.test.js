// Copy and paste as people know them: Ctrl-C with text selected copies it
// and the program runs on; Ctrl-V and the browser's paste type the
// clipboard's text as keys, within what the program's entry takes.
"use strict";

const { test } = require("node:test");
const assert = require("node:assert/strict");
const s = require("./support");

const shared = s.serverAndBrowser();

async function clipboardPage() {
  const context = await shared.browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: shared.server.url });
  const page = await context.newPage();
  await page.goto(shared.server.url);
  await s.waitForText(page, "WELCOME TO THE");
  return { context, page };
}

test("Ctrl-C with text selected copies it and clears the selection; the program runs on", async () => {
  const { context, page } = await clipboardPage();
  await s.toSearchMode(page);
  for (const shortcut of ["Control+c", "Control+Shift+c"]) {
    // The first word of the top row, as a person selects it with the mouse.
    const selected = await page.evaluate(() => {
      const t = window.quendar.term;
      const word = t.buffer.active.getLine(t.buffer.active.viewportY).translateToString(true).split(" ")[0];
      t.select(0, 0, word.length);
      return [t.getSelection(), word];
    });
    assert.ok(selected[0].length > 0);
    assert.equal(selected[0], selected[1]);
    await page.evaluate(() => navigator.clipboard.writeText("before"));
    await page.keyboard.press(shortcut);
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), selected[0], shortcut);
    assert.equal(await page.evaluate(() => window.quendar.term.hasSelection()), false, shortcut);
  }
  // No Break reached the program: it still answers.
  await s.search(page, "math");
  assert.equal(await page.evaluate(() => window.quendar.session.state), "running");
  // Without a selection, and once two seconds have passed since the last
  // copy, Ctrl-C is the Break key.
  await page.evaluate(() => { window.quendar.clock.offset += 2000; });
  await s.typeLine(page, "s");
  await s.waitForText(page, "What variables do you want to include?");
  await page.keyboard.press("Control+c");
  await s.waitForText(page, "*Break*");
  await context.close();
});

test("Ctrl-V types the clipboard's text into the entry, and the search runs", async () => {
  const { context, page } = await clipboardPage();
  await s.toSearchMode(page);
  await s.typeLine(page, "s");
  await s.waitForText(page, "What variables do you want to include?");
  await page.evaluate(() => navigator.clipboard.writeText("math\n"));
  await page.keyboard.press("Control+v");
  const screen = await s.waitForText(page, "The following search has resulted in");
  assert.ok(screen.includes("The following search has resulted in " + s.countOf("math") + " findings:"), screen.join("\n"));
  // The paste of the browser's own menu: the same keys.
  await s.typeLine(page, "s");
  await s.waitForText(page, "What variables do you want to include?");
  await page.evaluate(() => {
    const data = new DataTransfer();
    data.setData("text/plain", "read\x07ing\r\n");
    window.quendar.term.textarea.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
  });
  // The earlier result stays on the screen until the new one is drawn over it.
  const again = await s.waitForText(page, "READING(");
  assert.ok(again.includes("The following search has resulted in " + s.countOf("reading") + " findings:"), again.join("\n"));
  await context.close();
});

// Each case: the clipboard's text, and the keys it is typed as.
const PASTES = [
  { name: "a line end of each kind is Enter", text: "a\r\nb\rc\nd", keys: "a\rb\rc\rd" },
  { name: "Tab is kept", text: "a\tb", keys: "a\tb" },
  { name: "control characters are dropped", text: "a\x00\x07\x7f\x85b", keys: "ab" },
  // No tail of a sequence is left to be taken for a term.
  { name: "escape sequences go whole", text: "a\x1b[2J\x1b[31mred\x1b[0m\x9b1;2Hb", keys: "aredb" },
  { name: "title and string sequences go whole", text: "x\x1b]0;title\x07y\x1bPdata\x1b\\z", keys: "xyz" },
  { name: "a character set choice goes whole", text: "q\x1b(Bz\x1b", keys: "qz" },
  { name: "characters beyond ASCII stay", text: "Ärger ½", keys: "Ärger ½" },
  { name: "an answer is cut at what the entry takes", text: "x".repeat(300) + "\ny", keys: "x".repeat(255) + "\ry" },
  // The entry refuses the Tab, and takes the letters after it.
  { name: "a Tab counts as the blanks it enters", text: "x".repeat(250) + "\tzz", keys: "x".repeat(250) + "zz" },
  { name: "nothing but control characters", text: "\x1b\x03", keys: "" },
];

test("a paste becomes keys: Tab kept, line ends as Enter, control characters dropped, answers cut", async () => {
  const page = await s.openSession(shared.browser, shared.server.url);
  for (const c of PASTES)
    assert.equal(JSON.stringify(await page.evaluate((text) => window.quendar.pastedKeys(text), c.text)),
      JSON.stringify(c.keys), c.name);
  // A long paste of many answers stays within what the server takes at once.
  const many = await page.evaluate(() => window.quendar.pastedKeys(("y".repeat(200) + "\n").repeat(100)));
  assert.ok(many.length <= 4000 && many.length > 3000, String(many.length));
  await page.close();
});

test("Ctrl-C pressed twice to copy copies once and is not Break; later it is", async () => {
  const { context, page } = await clipboardPage();
  await s.toSearchMode(page);
  await typeToEntry(page);
  await page.evaluate(() => {
    const t = window.quendar.term;
    t.select(0, 0, 5);
  });
  await page.keyboard.press("Control+c");
  await page.keyboard.press("Control+c");
  // The entry is still open, and takes the answer.
  await page.keyboard.type("math");
  await page.keyboard.press("Enter");
  await s.waitForText(page, "The following search has resulted in");
  assert.equal(await page.evaluate(() => window.quendar.session.state), "running");
  // Two seconds on, Ctrl-C is Break again.
  await page.evaluate(() => { window.quendar.clock.offset += 2000; });
  await typeToEntry(page);
  await page.keyboard.press("Control+c");
  await s.waitForText(page, "*Break*");
  await context.close();
});

// Opens the entry of Search Mode's "S".
async function typeToEntry(page) {
  await s.typeLine(page, "s");
  await s.waitForText(page, "What variables do you want to include?");
}

test("a paste of several lines asks before it types them as answers", async () => {
  const { context, page } = await clipboardPage();
  await s.toSearchMode(page);
  await typeToEntry(page);
  const paste = (text) => page.evaluate((t) => {
    const data = new DataTransfer();
    data.setData("text/plain", t);
    window.quendar.term.textarea.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
  }, text);
  await page.evaluate(() => {
    window.sent = [];
    const send = WebSocket.prototype.send;
    WebSocket.prototype.send = function (data) { window.sent.push(new TextDecoder().decode(data)); return send.call(this, data); };
  });
  const ask = page.getByRole("group", { name: "Type these 3 lines as 3 answers?" });
  await paste("math\ns\nreading\n");
  await ask.waitFor();
  // The question has the focus; Esc says no, and nothing is typed.
  assert.equal(await page.evaluate(() => document.activeElement.id), "ask-yes");
  await page.keyboard.press("Escape");
  assert.ok(await ask.isHidden());
  assert.deepEqual(await page.evaluate(() => window.sent), []);
  assert.ok(await page.evaluate(() => document.activeElement === window.quendar.term.textarea));
  // Yes types all three.
  await paste("math\ns\nreading\n");
  await ask.getByRole("button", { name: "Type them" }).click();
  assert.deepEqual(await page.evaluate(() => window.sent), ["math\rs\rreading\r"]);
  await s.waitForText(page, "READING(");
  // One line is typed without a question.
  await paste("x");
  assert.deepEqual(await page.evaluate(() => window.sent.slice(1)), ["x"]);
  await context.close();
});

test("keys the session cannot take so soon after others are told in the status line", async () => {
  const page = await s.openSession(shared.browser, shared.server.url);
  // Two long pastes' keys at once, as two confirmed pastes of many lines
  // send them: the second is over what a session takes in a second.
  await page.evaluate((keys) => {
    const bytes = new TextEncoder().encode(keys);
    for (let i = 0; i < 2; i++) window.quendar.connection.send(bytes);
  }, ("y".repeat(200) + "\r").repeat(19));
  await page.locator("#status").filter({ hasText: "bytes were not typed" }).waitFor();
  assert.match(await page.locator("#status").textContent(), /^Typed or pasted too fast: \d+ bytes were not typed\./);
  await page.close();
});
